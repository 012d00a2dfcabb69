// The download benchmark: `tessovar-tool update` fetching a build from a local nginx over HTTPS
// and installing it into a fresh library, against what a shell user would run for the same
// files (curl, then sha256sum), measured in the same run.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/harness.hpp"
#include "bench/report.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/tls.hpp"

namespace tessovar::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "1.0.0";

// The build on the site; --quick shrinks it for a smoke run.
struct Sizes {
    int files = 200;
    std::uint64_t bytes = std::uint64_t{1} << 30;

    static Sizes quick() { return {.files = 50, .bytes = 64 << 20}; }
};

// A game build of `sizes.files` files adding up to exactly `sizes.bytes`: sizes in pairs
// around the mean, so they vary while the sum stays exact.
void make_build(const fs::path& folder, const Sizes& sizes) {
    Noise noise(7);
    const auto count = static_cast<std::uint64_t>(sizes.files);
    const std::uint64_t mean = sizes.bytes / count;
    std::vector<std::uint64_t> lengths(count, mean);
    for (std::size_t i = 0; i + 1 < lengths.size(); i += 2) {
        std::uint64_t spread = noise.between(0, mean * 3 / 4);
        lengths[i] = mean - spread;
        lengths[i + 1] = mean + spread;
    }
    lengths.back() += sizes.bytes - mean * count;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        fs::path path =
            i == 0 ? folder / "bin" / "game" : folder / "data" / fmt::format("pack-{:03}.bin", i);
        write_noise_file(path, lengths[i], noise);
        check_interrupted();
    }
}

std::string first_line(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The signed update site, the keys that trust it, and what a client must fetch from it.
struct Site {
    fs::path root;
    fs::path keys;
    std::vector<std::string> objects;  // file names under tessovar/files: the content hashes
    std::uint64_t bytes = 0;
    std::uint64_t folders = 0;  // of the build, for the note
};

Site publish_site(const ScratchDir& scratch, const fs::path& tool, const Sizes& sizes) {
    const fs::path build = scratch / "build";
    const fs::path secret = scratch / "release.secret";
    Site site{.root = scratch / "site", .keys = scratch / "release_keys.txt"};
    make_build(build, sizes);
    TreeSize made = tree_size(build);
    site.bytes = made.bytes;
    site.folders = made.folders;

    // A key of this run alone: keygen prints the public line the keys file holds.
    const fs::path public_line = scratch / "public.txt";
    run_measured({tool.string(), "keygen", "--secret", secret.string()}, public_line,
                 scratch / "keygen.err");
    std::ofstream(site.keys) << "# this benchmark run only\n" << first_line(public_line) << "\n";
    run_measured({tool.string(), "publish", "--site", site.root.string(), "--secret",
                  secret.string(), "--build", build.string(), "--version", kVersion, "--channel",
                  "stable", "--run", "bin/game", "--title", "Benchmark build"},
                 "/dev/null", scratch / "publish.err");
    // The site holds its own copy; the build would only take disk space from here on.
    remove_tree(build);

    for (const auto& entry : fs::directory_iterator(site.root / "tessovar" / "files")) {
        site.objects.push_back(entry.path().filename().string());
    }
    if (site.objects.size() != static_cast<std::size_t>(sizes.files)) {
        throw BenchError(
            fmt::format("the site holds {} files instead of {}", site.objects.size(), sizes.files));
    }
    return site;
}

// Reads every file of the site once, so that neither client pays for nginx's disk reads.
void warm(const Site& site) {
    for (const auto& entry : fs::recursive_directory_iterator(site.root)) {
        if (entry.is_regular_file()) {
            read_through(entry.path());
        }
    }
}

// What one timed step of either side measured.
struct Sample {
    double mb_per_s = 0;
    double peak_mib = 0;  // our tool's, or curl's
};

// `tessovar-tool update` into a library that does not exist yet; checked afterwards and
// removed untimed.
class Ours {
public:
    Ours(const ScratchDir& scratch, fs::path tool, const Site& site,
         const testing::TestCertificates& tls, std::string feed)
        : scratch_(scratch),
          tool_(std::move(tool)),
          site_(site),
          tls_(tls),
          feed_(std::move(feed)) {}

    Sample run() const {
        const fs::path root = scratch_ / "library";
        remove_tree(root);
        settle();
        ToolUsage usage;
        double seconds = time_call([&] {
            usage =
                run_measured({tool_.string(), "update", "--feed", feed_, "--root", root.string(),
                              "--keys", site_.keys.string(), "--ca", tls_.ca_cert.string()},
                             scratch_ / "update.out", scratch_ / "update.err");
        });
        TreeSize installed = tree_size(root / "runtime" / kVersion);
        if (installed.files != site_.objects.size() || installed.bytes != site_.bytes) {
            throw BenchError(fmt::format("the update installed {} files, {} bytes; expected {}, {}",
                                         installed.files, installed.bytes, site_.objects.size(),
                                         site_.bytes));
        }
        remove_tree(root);
        return {to_mb_per_s(site_.bytes, seconds), usage.max_rss_kib / 1024.0};
    }

private:
    const ScratchDir& scratch_;
    fs::path tool_;
    const Site& site_;
    const testing::TestCertificates& tls_;
    std::string feed_;
};

// One curl for the manifest, its signature and every file (one connection, reused), then one
// sha256sum over the files; the sums are compared with the file names afterwards, untimed.
class Baseline {
public:
    Baseline(const ScratchDir& scratch, const Site& site, const testing::TestCertificates& tls,
             const std::string& feed)
        : scratch_(scratch), site_(site), folder_(scratch / "fetched") {
        const std::string channel = feed + "/tessovar/stable/";
        curl_ = {"curl", "--silent", "--show-error", "--fail", "--cacert", tls.ca_cert.string()};
        for (const char* name : {"manifest.json", "manifest.json.sig"}) {
            curl_.insert(curl_.end(), {"-o", (folder_ / name).string(), channel + name});
        }
        sha256sum_ = {"sha256sum"};
        for (const std::string& name : site.objects) {
            const std::string file = (folder_ / name).string();
            curl_.insert(curl_.end(), {"-o", file, feed + "/tessovar/files/" + name});
            sha256sum_.push_back(file);
        }
    }

    Sample run() const {
        const fs::path sums = scratch_ / "sums.txt";
        remove_tree(folder_);
        fs::create_directories(folder_);
        settle();
        ToolUsage usage;
        double seconds = time_call([&] {
            usage = run_measured(curl_, "/dev/null", scratch_ / "curl.err");
            run_measured(sha256sum_, sums, scratch_ / "sha256sum.err");
        });
        check_sums(sums);
        remove_tree(folder_);
        return {to_mb_per_s(site_.bytes, seconds), usage.max_rss_kib / 1024.0};
    }

private:
    // Every line is "HASH  PATH", and every file is named by its own hash.
    void check_sums(const fs::path& sums) const {
        std::ifstream in(sums);
        std::set<std::string> good;
        std::string hash, path;
        while (in >> hash >> path) {
            if (fs::path(path).filename() == hash) {
                good.insert(hash);
            }
        }
        if (good.size() != site_.objects.size()) {
            throw BenchError(fmt::format("sha256sum confirmed {} of {} files", good.size(),
                                         site_.objects.size()));
        }
    }

    const ScratchDir& scratch_;
    const Site& site_;
    fs::path folder_;
    std::vector<std::string> curl_;
    std::vector<std::string> sha256sum_;
};

struct Options {
    int rounds = 3;
    bool quick = false;
    fs::path json = TESSOVAR_BENCH_RESULTS;
    fs::path tool = TESSOVAR_TOOL;
};

constexpr const char* kUsage =
    "usage: update_bench [--rounds N] [--quick] [--json FILE] [--tool PATH]\n"
    "  --rounds N   rounds of ours and the baseline (default 3)\n"
    "  --quick      much less data: a smoke run whose figures mean nothing\n"
    "  --json FILE  where the results go (default next to this program)\n"
    "  --tool PATH  the tessovar-tool to measure (default the one built beside this program)\n";

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    bool ok =
        parse_common_options(argc, argv, options, [&](std::string_view arg, const char* next) {
            if (arg == "--tool" && next != nullptr) {
                options.tool = next;
                return 2;
            }
            return 0;
        });
    if (!ok) {
        return std::nullopt;
    }
    return options;
}

int run(const Options& options) {
    watch_interrupts();
    const Sizes sizes = options.quick ? Sizes::quick() : Sizes{};
    const fs::path tool = fs::absolute(options.tool);
    ScratchDir scratch;
    RunInfo info{.title = "TESSOVAR download benchmark",
                 .rounds = options.rounds,
                 .quick = options.quick,
                 .scratch = scratch.path(),
                 .load_at_start = load_average()};
    say(fmt::format("scratch folder {} (removed at the end)", scratch.path().string()));

    say(fmt::format("publishing a build of {} files, {:.2f} GiB", sizes.files,
                    double(sizes.bytes) / (1 << 30)));
    const Site site = publish_site(scratch, tool, sizes);
    fs::create_directories(scratch / "tls");
    const testing::TestCertificates tls = testing::make_test_certificates(scratch / "tls");
    // Declared after the scratch folder, so nginx stops before its files go.
    testing::NginxServer server(site.root, tls);
    say(fmt::format("nginx serves it at {}", server.base_url()));
    warm(site);

    const Ours ours(scratch, tool, site, tls, server.base_url());
    const Baseline baseline(scratch, site, tls, server.base_url());
    Figure speed{
        .name = "download_install",
        .workload = fmt::format(
            "{} files, {:.2f} GiB in {} folders, from nginx over HTTPS on 127.0.0.1 (certificate "
            "verified against a CA made for the run); ours: tessovar-tool update into a fresh "
            "library; baseline: one curl -o per file on one connection, then sha256sum of every "
            "file, into an empty folder",
            site.objects.size(), double(site.bytes) / (1 << 30), site.folders),
        .unit = "MB/s",
        .baseline_tool = "curl+sha256sum",
        .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtLeast, .limit = 0.9}};
    Figure memory{.name = "download_peak_rss",
                  .unit = "MiB",
                  .baseline_tool = "curl",
                  .goal = {.of = Goal::Of::Ours, .bound = Goal::Bound::Below, .limit = 32}};

    // Warm-up, and proof that both sides end with every file.
    say("warm-up: ours, then curl + sha256sum");
    ours.run();
    baseline.run();

    auto take_ours = [&] {
        Sample sample = ours.run();
        speed.ours.push_back(sample.mb_per_s);
        memory.ours.push_back(sample.peak_mib);
    };
    auto take_baseline = [&] {
        Sample sample = baseline.run();
        speed.baseline.push_back(sample.mb_per_s);
        memory.baseline.push_back(sample.peak_mib);
    };
    alternate(options.rounds, take_ours, take_baseline, [&](int round) {
        return fmt::format(
            "  round {}: ours {:.1f} MB/s, {:.1f} MiB peak; curl+sha256sum {:.1f} MB/s (curl "
            "{:.1f} MiB peak)",
            round + 1, speed.ours.back(), memory.ours.back(), speed.baseline.back(),
            memory.baseline.back());
    });
    double worst = 0;
    for (double peak : memory.ours) {
        worst = std::max(worst, peak);
    }
    memory.workload = fmt::format(
        "peak resident set of the tessovar-tool process in the rounds above (wait4), highest "
        "{:.1f} MiB; baseline: curl's",
        worst);

    finish_report(info, {speed, memory}, options.json);
    return 0;
}

}  // namespace
}  // namespace tessovar::bench

int main(int argc, char** argv) {
    using namespace tessovar::bench;
    return benchmark_main("update_bench", kUsage, parse_options(argc, argv),
                          [](const auto& options) { return run(options); });
}
