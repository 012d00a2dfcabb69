// The download benchmarks: `tessovar-tool update` fetching a build from a local nginx over HTTPS
// and installing it into a fresh library, measured in the same run against what a shell user
// would run for the same files. A large build straight from nginx against curl, then sha256sum;
// a build of many small files behind a network round trip against aria2c's parallel downloads,
// with a sequential curl beside it; a build fetched through a relay that cuts every connection
// after a while against aria2c riding through the same cuts.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/harness.hpp"
#include "bench/options.hpp"
#include "bench/relay.hpp"
#include "bench/report.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/tls.hpp"

namespace tessovar::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "1.0.0";

// The builds on the sites; --quick shrinks them for a smoke run.
struct Sizes {
    int files = 200;
    std::uint64_t bytes = std::uint64_t{1} << 30;
    // The build of many small files: this many of `small_bytes` each, and a start script.
    int small_files = 400;
    std::uint64_t small_bytes = 16 * 1024;
    // The build fetched through cuts: `cut_files` files adding up to `cut_bytes`, every
    // connection closed after `cut` bytes.
    int cut_files = 4;
    std::uint64_t cut_bytes = 256 << 20;
    std::uint64_t cut = 16 << 20;

    static Sizes quick() {
        return {.files = 50,
                .bytes = 64 << 20,
                .small_files = 100,
                .small_bytes = 16 * 1024,
                .cut_files = 4,
                .cut_bytes = 64 << 20,
                .cut = 4 << 20};
    }
};

// The round trip in front of the site of small files.
constexpr std::chrono::milliseconds kRoundTrip{25};
// How many files aria2c fetches at once.
constexpr int kAriaDownloads = 16;

// A game build of `sizes.files` files adding up to exactly `sizes.bytes`: sizes in pairs
// around the mean, so they vary while the sum stays exact.
void make_large_build(const fs::path& folder, const Sizes& sizes) {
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

// `sizes.small_files` files of noise and the script that starts the game.
void make_small_build(const fs::path& folder, const Sizes& sizes) {
    Noise noise(11);
    fs::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "start.sh") << "#!/bin/sh\nexec ./bin/game \"$@\"\n";
    for (int i = 0; i < sizes.small_files; ++i) {
        write_noise_file(
            folder / "assets" / fmt::format("{:02}", i / 50) / fmt::format("tile-{:03}.bin", i),
            sizes.small_bytes, noise);
    }
    check_interrupted();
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

// Publishes the build `make` writes with a key of its own, in `folder`.
Site publish_site(const fs::path& folder, const fs::path& tool,
                  const std::function<void(const fs::path&)>& make, const std::string& run,
                  std::size_t expected_files) {
    const fs::path build = folder / "build";
    const fs::path secret = folder / "release.secret";
    Site site{.root = folder / "site", .keys = folder / "release_keys.txt"};
    make(build);
    TreeSize made = tree_size(build);
    site.bytes = made.bytes;
    site.folders = made.folders;

    // A key of this run alone: keygen prints the public line the keys file holds.
    const fs::path public_line = folder / "public.txt";
    run_measured({tool.string(), "keygen", "--secret", secret.string()}, public_line,
                 folder / "keygen.err");
    std::ofstream(site.keys) << "# this benchmark run only\n" << first_line(public_line) << "\n";
    run_measured({tool.string(), "publish", "--site", site.root.string(), "--secret",
                  secret.string(), "--build", build.string(), "--version", kVersion, "--channel",
                  "stable", "--run", run, "--title", "Benchmark build"},
                 "/dev/null", folder / "publish.err");
    // The site holds its own copy; the build would only take disk space from here on.
    remove_tree(build);

    for (const auto& entry : fs::directory_iterator(site.root / "tessovar" / "files")) {
        site.objects.push_back(entry.path().filename().string());
    }
    if (site.objects.size() != expected_files) {
        throw BenchError(fmt::format("the site holds {} files instead of {}", site.objects.size(),
                                     expected_files));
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
    double seconds = 0;
    double peak_mib = 0;  // our tool's, or the download tool's
};

// `tessovar-tool update` into a library that does not exist yet; checked afterwards and
// removed untimed.
class Ours {
public:
    Ours(fs::path folder, fs::path tool, const Site& site, const testing::TestCertificates& tls,
         std::string feed)
        : folder_(std::move(folder)),
          tool_(std::move(tool)),
          site_(site),
          tls_(tls),
          feed_(std::move(feed)) {}

    Sample run() const {
        const fs::path root = folder_ / "library";
        remove_tree(root);
        settle();
        ToolUsage usage;
        double seconds = time_call([&] {
            usage =
                run_measured({tool_.string(), "update", "--feed", feed_, "--root", root.string(),
                              "--keys", site_.keys.string(), "--ca", tls_.ca_cert.string()},
                             folder_ / "update.out", folder_ / "update.err");
        });
        TreeSize installed = tree_size(root / "runtime" / kVersion);
        if (installed.files != site_.objects.size() || installed.bytes != site_.bytes) {
            throw BenchError(fmt::format("the update installed {} files, {} bytes; expected {}, {}",
                                         installed.files, installed.bytes, site_.objects.size(),
                                         site_.bytes));
        }
        remove_tree(root);
        return {seconds, usage.max_rss_kib / 1024.0};
    }

private:
    fs::path folder_;
    fs::path tool_;
    const Site& site_;
    const testing::TestCertificates& tls_;
    std::string feed_;
};

// sha256sum's output over the site's files: every line is "HASH  PATH", and every file must be
// named by its own hash.
void check_sums(const fs::path& sums, const Site& site) {
    std::ifstream in(sums);
    std::set<std::string> good;
    std::string hash, path;
    while (in >> hash >> path) {
        if (fs::path(path).filename() == hash) {
            good.insert(hash);
        }
    }
    if (good.size() != site.objects.size()) {
        throw BenchError(
            fmt::format("sha256sum confirmed {} of {} files", good.size(), site.objects.size()));
    }
}

// The manifest, its signature and every file as a download tool fetches them into an empty
// folder, each file named by its hash.
class Fetched {
public:
    Fetched(fs::path folder, const Site& site, std::string feed)
        : folder_(std::move(folder)), site_(site), feed_(std::move(feed)) {}

    const fs::path& folder() const { return folder_; }
    // Every address, and the name its body is saved under.
    std::vector<std::pair<std::string, std::string>> addresses() const {
        const std::string channel = feed_ + "/tessovar/stable/";
        std::vector<std::pair<std::string, std::string>> all = {
            {channel + "manifest.json", "manifest.json"},
            {channel + "manifest.json.sig", "manifest.json.sig"}};
        for (const std::string& name : site_.objects) {
            all.emplace_back(feed_ + "/tessovar/files/" + name, name);
        }
        return all;
    }
    void clear() const {
        remove_tree(folder_);
        fs::create_directories(folder_);
    }
    // Untimed: every file arrived whole.
    void check(const std::string& tool) const {
        std::uint64_t bytes = 0;
        for (const std::string& name : site_.objects) {
            std::error_code error;
            bytes += fs::file_size(folder_ / name, error);
            if (error) {
                throw BenchError(fmt::format("{} did not fetch {}", tool, name));
            }
        }
        if (bytes != site_.bytes) {
            throw BenchError(
                fmt::format("{} fetched {} bytes instead of {}", tool, bytes, site_.bytes));
        }
    }
    // Untimed too, for a tool whose transfers were cut: every file's bytes are the right ones.
    void check_hashes(const fs::path& sums) const {
        std::vector<std::string> sha256sum = {"sha256sum"};
        for (const std::string& name : site_.objects) {
            sha256sum.push_back((folder_ / name).string());
        }
        run_tool(sha256sum, sums);
        check_sums(sums, site_);
    }

private:
    fs::path folder_;
    const Site& site_;
    std::string feed_;
};

// One curl for the manifest, its signature and every file, one after another on one reused
// connection; with `hash`, then one sha256sum over the files, whose sums are compared with the
// file names afterwards, untimed.
class Curl {
public:
    Curl(const fs::path& folder, const Site& site, const testing::TestCertificates& tls,
         const std::string& feed, bool hash)
        : fetched_(folder / "fetched", site, feed), folder_(folder), site_(site), hash_(hash) {
        curl_ = {"curl", "--silent", "--show-error", "--fail", "--cacert", tls.ca_cert.string()};
        sha256sum_ = {"sha256sum"};
        for (const auto& [address, name] : fetched_.addresses()) {
            const std::string file = (fetched_.folder() / name).string();
            curl_.insert(curl_.end(), {"-o", file, address});
            if (name.find('.') == std::string::npos) {
                sha256sum_.push_back(file);
            }
        }
    }

    Sample run() const {
        const fs::path sums = folder_ / "sums.txt";
        fetched_.clear();
        settle();
        ToolUsage usage;
        double seconds = time_call([&] {
            usage = run_measured(curl_, "/dev/null", folder_ / "curl.err");
            if (hash_) {
                run_measured(sha256sum_, sums, folder_ / "sha256sum.err");
            }
        });
        fetched_.check("curl");
        if (hash_) {
            check_sums(sums, site_);
        }
        fetched_.clear();
        return {seconds, usage.max_rss_kib / 1024.0};
    }

private:
    Fetched fetched_;
    fs::path folder_;
    const Site& site_;
    bool hash_;
    std::vector<std::string> curl_;
    std::vector<std::string> sha256sum_;
};

// How aria2c is asked to fetch: as it comes, or riding through cut connections the way a shell
// user would make it (repeats without end and at once, going on from the bytes it holds), and
// then checking every file's hash as our tool does.
enum class AriaMode { Plain, Resuming };

// aria2c fetching the same addresses, `kAriaDownloads` at once (one connection each, kept
// alive from file to file), from a list of addresses and names.
class Aria {
public:
    Aria(const fs::path& folder, const Site& site, const testing::TestCertificates& tls,
         const std::string& feed, AriaMode mode = AriaMode::Plain)
        : fetched_(folder / "fetched", site, feed), folder_(folder), mode_(mode) {
        const fs::path list = folder / "aria2.list";
        std::ofstream out(list);
        for (const auto& [address, name] : fetched_.addresses()) {
            out << address << "\n  out=" << name << "\n";
            // The files are named by their hashes; the manifest and its signature are not.
            if (mode == AriaMode::Resuming && name.find('.') == std::string::npos) {
                out << "  checksum=sha-256=" << name << "\n";
            }
        }
        aria2c_ = {"aria2c",
                   "--quiet=true",
                   fmt::format("--max-concurrent-downloads={}", kAriaDownloads),
                   "--max-connection-per-server=1",
                   "--ca-certificate=" + tls.ca_cert.string(),
                   "--dir=" + fetched_.folder().string(),
                   "--input-file=" + list.string(),
                   "--allow-overwrite=true",
                   "--auto-file-renaming=false",
                   "--file-allocation=none"};
        if (mode == AriaMode::Resuming) {
            aria2c_.insert(aria2c_.end(), {"--continue=true", "--max-tries=0", "--retry-wait=0"});
        }
    }

    Sample run() const {
        fetched_.clear();
        settle();
        ToolUsage usage;
        double seconds =
            time_call([&] { usage = run_measured(aria2c_, "/dev/null", folder_ / "aria2c.err"); });
        fetched_.check("aria2c");
        if (mode_ == AriaMode::Resuming) {
            fetched_.check_hashes(folder_ / "aria2c.sums");
        }
        fetched_.clear();
        return {seconds, usage.max_rss_kib / 1024.0};
    }

private:
    Fetched fetched_;
    fs::path folder_;
    AriaMode mode_;
    std::vector<std::string> aria2c_;
};

struct Options : CommonOptions {
    Options() : CommonOptions{.rounds = 3, .json = TESSOVAR_BENCH_RESULTS} {}

    fs::path tool = TESSOVAR_TOOL;
    std::string only;  // "large", "small" or "cuts": that case alone

    bool wants(std::string_view name) const { return only.empty() || only == name; }
};

constexpr const char* kUsage =
    "usage: update_bench [--rounds N] [--quick] [--json FILE] [--tool PATH] "
    "[--only large|small|cuts]\n"
    "  --rounds N   rounds of ours and the baseline (default 3)\n"
    "  --quick      much less data: a smoke run whose figures mean nothing\n"
    "  --json FILE  where the results go (default next to this program)\n"
    "  --tool PATH  the tessovar-tool to measure (default the one built beside this program)\n"
    "  --only B     only one case: the large build (1 GiB from nginx), the small files (behind\n"
    "               a round trip) or the cuts (256 MiB through a relay that closes every\n"
    "               connection after 16 MiB)\n";

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    const Option own[] = {
        {"--tool", true,
         [&](const char* value) {
             options.tool = value;
             return true;
         }},
        {"--only", true,
         [&](const char* value) {
             options.only = value;
             return options.only == "large" || options.only == "small" || options.only == "cuts";
         }},
    };
    if (!read_options(argc, argv, options, own)) {
        return std::nullopt;
    }
    return options;
}

// The large build straight from nginx: speed against curl + sha256sum, and our peak memory.
std::vector<Figure> bench_large(const fs::path& folder, const fs::path& tool, const Sizes& sizes,
                                const testing::TestCertificates& tls, int rounds) {
    say(fmt::format("publishing a build of {} files, {:.2f} GiB", sizes.files,
                    double(sizes.bytes) / (1 << 30)));
    const Site site = publish_site(
        folder, tool, [&](const fs::path& build) { make_large_build(build, sizes); }, "bin/game",
        static_cast<std::size_t>(sizes.files));
    testing::NginxServer server(site.root, tls);
    say(fmt::format("nginx serves it at {}", server.base_url()));
    warm(site);

    const Ours ours(folder, tool, site, tls, server.base_url());
    const Curl baseline(folder, site, tls, server.base_url(), true);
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
        .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtLeast, .limit = 1.0}};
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
        speed.ours.push_back(to_mb_per_s(site.bytes, sample.seconds));
        memory.ours.push_back(sample.peak_mib);
    };
    auto take_baseline = [&] {
        Sample sample = baseline.run();
        speed.baseline.push_back(to_mb_per_s(site.bytes, sample.seconds));
        memory.baseline.push_back(sample.peak_mib);
    };
    alternate(rounds, take_ours, take_baseline, [&](int round) {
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
    remove_tree(site.root);
    return {speed, memory};
}

// The build of many small files behind a round trip: our time against aria2c's parallel
// downloads, and against a sequential curl. Every round runs the three once each, the one to
// start moving on each round.
std::vector<Figure> bench_small(const fs::path& folder, const fs::path& tool, const Sizes& sizes,
                                const testing::TestCertificates& tls, int rounds) {
    say(fmt::format("publishing a build of {} files of {} KiB and a start script",
                    sizes.small_files, sizes.small_bytes / 1024));
    const Site site = publish_site(
        folder, tool, [&](const fs::path& build) { make_small_build(build, sizes); },
        "bin/start.sh", static_cast<std::size_t>(sizes.small_files) + 1);
    testing::NginxServer server(site.root, tls);
    Relay proxy(server.port(), {.delay = kRoundTrip});
    const std::string feed = fmt::format("https://127.0.0.1:{}", proxy.port());
    say(fmt::format("nginx serves it at {}, {} ms away through {}", server.base_url(),
                    kRoundTrip.count(), feed));
    warm(site);

    const Ours ours(folder, tool, site, tls, feed);
    const Aria aria(folder, site, tls, feed);
    const Curl curl(folder, site, tls, feed, false);
    const std::string workload = fmt::format(
        "{} files ({} of {} KiB and a start script, {:.1f} MiB) from nginx over HTTPS on "
        "127.0.0.1 behind a relay that passes whatever a client sends {} ms late (each request "
        "and each TLS handshake flight waits one round trip); ours: tessovar-tool update into a "
        "fresh library (manifest, signature, every file proven, stored, installed)",
        site.objects.size(), sizes.small_files, sizes.small_bytes / 1024,
        double(site.bytes) / (1 << 20), kRoundTrip.count());
    Figure against_aria{
        .name = "download_many",
        .workload = fmt::format("{}; baseline: aria2c -j {} over the same addresses into an "
                                "empty folder",
                                workload, kAriaDownloads),
        .unit = "ms",
        .baseline_tool = "aria2c",
        .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtMost, .limit = 1.2}};
    Figure against_curl{
        .name = "download_many_seq",
        .workload =
            "the same; baseline: one curl -o per file, one after another on one "
            "connection, into an empty folder",
        .unit = "ms",
        .baseline_tool = "curl",
        .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtMost, .limit = 1.0}};

    say("warm-up: ours, aria2c, curl");
    ours.run();
    aria.run();
    curl.run();

    const std::vector<std::function<void()>> sides = {
        [&] {
            double ms = ours.run().seconds * 1000;
            against_aria.ours.push_back(ms);
            against_curl.ours.push_back(ms);
        },
        [&] { against_aria.baseline.push_back(aria.run().seconds * 1000); },
        [&] { against_curl.baseline.push_back(curl.run().seconds * 1000); }};
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            sides[(i + static_cast<std::size_t>(round)) % sides.size()]();
        }
        say(fmt::format("  round {}: ours {:.0f} ms; aria2c -j {} {:.0f} ms; curl {:.0f} ms",
                        round + 1, against_aria.ours.back(), kAriaDownloads,
                        against_aria.baseline.back(), against_curl.baseline.back()));
        check_interrupted();
    }
    remove_tree(site.root);
    return {against_aria, against_curl};
}

// One run of either side through the cutting relay: its time, and what the relay did to it.
struct CutRun {
    double ms = 0;
    RelayCounts counts;
};

// The build fetched through a relay that closes every connection once it has passed `cut`
// bytes to the client: whether our tool gets it installed at all, how much it fetched again,
// and its time against aria2c riding through the same cuts.
std::vector<Figure> bench_cuts(const fs::path& folder, const fs::path& tool, const Sizes& sizes,
                               const testing::TestCertificates& tls, int rounds) {
    say(fmt::format("publishing a build of {} files, {} MiB", sizes.cut_files,
                    sizes.cut_bytes >> 20));
    const Sizes build{.files = sizes.cut_files, .bytes = sizes.cut_bytes};
    const Site site = publish_site(
        folder, tool, [&](const fs::path& path) { make_large_build(path, build); }, "bin/game",
        static_cast<std::size_t>(sizes.cut_files));
    testing::NginxServer server(site.root, tls);
    Relay relay(server.port(), {.cut_after = sizes.cut});
    const std::string feed = fmt::format("https://127.0.0.1:{}", relay.port());
    say(
        fmt::format("nginx serves it at {}, through {} which closes every connection after {} "
                    "MiB",
                    server.base_url(), feed, sizes.cut >> 20));
    warm(site);

    const Ours ours(folder, tool, site, tls, feed);
    const Aria aria(folder, site, tls, feed, AriaMode::Resuming);
    // Fetching the build takes at least this many cuts of a client that asks for whole files
    // (half of what one connection after another would meet); fewer means the relay did not
    // cut it, and the figures would say nothing about cuts.
    const std::uint64_t fewest_cuts = std::max<std::uint64_t>(2, site.bytes / sizes.cut / 2);
    auto through = [&](const auto& side, const std::string& who) {
        const RelayCounts before = relay.counts();
        CutRun run;
        try {
            run.ms = side.run().seconds * 1000;
        } catch (const BenchError& error) {
            const RelayCounts counts = relay.counts() - before;
            throw BenchError(fmt::format(
                "{} (through the relay: {} connections, {} cut, {} bytes "
                "passed to the client)",
                error.what(), counts.connections, counts.cuts, counts.bytes_to_clients));
        }
        run.counts = relay.counts() - before;
        if (run.counts.cuts < fewest_cuts) {
            throw BenchError(fmt::format("{} went through only {} cuts, fewer than {}", who,
                                         run.counts.cuts, fewest_cuts));
        }
        return run;
    };
    auto extra_percent = [&](const RelayCounts& counts) {
        return (double(counts.bytes_to_clients) / double(site.bytes) - 1) * 100;
    };
    Figure speed{
        .name = "download_cuts",
        .workload = fmt::format(
            "{} files, {} MiB, from nginx over HTTPS on 127.0.0.1 through a relay that closes "
            "every connection once it has passed {} MiB to the client; ours: tessovar-tool update "
            "into a fresh library; baseline: aria2c -j {} --continue --max-tries=0 "
            "--retry-wait=0 over the same addresses with every file's sha-256, into an empty "
            "folder (every file's sha256sum checked afterwards)",
            site.objects.size(), site.bytes >> 20, sizes.cut >> 20, kAriaDownloads),
        .unit = "ms",
        .baseline_tool = "aria2c",
        .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtMost, .limit = 1.2}};
    // What passed beyond the build itself, as a share of it: at most 5 % keeps what reaches
    // the client within 1.05 times the build.
    Figure extra{.name = "download_refetch",
                 .unit = "%",
                 .baseline_tool = "aria2c",
                 .goal = {.of = Goal::Of::Ours, .bound = Goal::Bound::AtMost, .limit = 5}};
    std::vector<double> our_cuts, their_cuts;

    say("warm-up: ours, then aria2c");
    through(ours, "tessovar-tool");
    through(aria, "aria2c");

    CutRun last_ours, last_theirs;
    auto take_ours = [&] {
        last_ours = through(ours, "tessovar-tool");
        speed.ours.push_back(last_ours.ms);
        extra.ours.push_back(extra_percent(last_ours.counts));
        our_cuts.push_back(double(last_ours.counts.cuts));
    };
    auto take_aria = [&] {
        last_theirs = through(aria, "aria2c");
        speed.baseline.push_back(last_theirs.ms);
        extra.baseline.push_back(extra_percent(last_theirs.counts));
        their_cuts.push_back(double(last_theirs.counts.cuts));
    };
    alternate(rounds, take_ours, take_aria, [&](int round) {
        return fmt::format(
            "  round {}: ours {:.0f} ms, {:.3f} % passed beyond the build, {} cuts of {} "
            "connections; aria2c {:.0f} ms, {:.3f} %, {} cuts of {} connections",
            round + 1, last_ours.ms, extra.ours.back(), last_ours.counts.cuts,
            last_ours.counts.connections, last_theirs.ms, extra.baseline.back(),
            last_theirs.counts.cuts, last_theirs.counts.connections);
    });
    extra.workload = fmt::format(
        "bytes the relay passed to the client in the rounds above beyond the build's size, as a "
        "share of it: TLS records and handshakes, and what the cuts made a side fetch again "
        "(the goal keeps the whole within 1.05 times the build); median {:.0f} cuts for ours, "
        "{:.0f} for aria2c",
        median(our_cuts), median(their_cuts));
    remove_tree(site.root);
    return {speed, extra};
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
    fs::create_directories(scratch / "tls");
    const testing::TestCertificates tls = testing::make_test_certificates(scratch / "tls");

    std::vector<Figure> figures;
    if (options.wants("large")) {
        fs::create_directories(scratch / "large");
        for (Figure& figure : bench_large(scratch / "large", tool, sizes, tls, options.rounds)) {
            figures.push_back(std::move(figure));
        }
    }
    if (options.wants("small")) {
        fs::create_directories(scratch / "small");
        for (Figure& figure : bench_small(scratch / "small", tool, sizes, tls, options.rounds)) {
            figures.push_back(std::move(figure));
        }
    }
    if (options.wants("cuts")) {
        fs::create_directories(scratch / "cuts");
        for (Figure& figure : bench_cuts(scratch / "cuts", tool, sizes, tls, options.rounds)) {
            figures.push_back(std::move(figure));
        }
    }
    finish_report(info, figures, options.json);
    return 0;
}

}  // namespace
}  // namespace tessovar::bench

int main(int argc, char** argv) {
    using namespace tessovar::bench;
    return benchmark_main("update_bench", kUsage, parse_options(argc, argv),
                          [](const auto& options) { return run(options); });
}
