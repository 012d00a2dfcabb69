// Benchmarks of the game library, each against a baseline tool measured in the same run.
#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/harness.hpp"
#include "bench/options.hpp"
#include "bench/report.hpp"
#include "library/install.hpp"
#include "library/json_io.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "library/worlds.hpp"

namespace tessovar::bench {
namespace {

namespace fs = std::filesystem;
using library::FileRef;
using library::Version;

// How much data each benchmark works on; --quick shrinks it for a smoke run.
struct Sizes {
    // bench_install puts install_files / install_folders files in each folder, here 10000 / 250 =
    // 40; install_folders must not exceed install_files, or that quotient is zero and the folder
    // index divides by it.
    int install_files = 10000;
    int install_folders = 250;
    std::uint64_t hash_bytes = std::uint64_t{1} << 30;
    int worlds = 4;
    // bench_backup gives each world world_files / worlds - 1 region files plus its world.dat: 2000
    // / 4 - 1 = 499 regions per world.
    int world_files = 2000;  // world.dat and region files together
    // The whole saves tree, world.dat files included, adds up to exactly this many bytes.
    std::uint64_t saves_bytes = std::uint64_t{1} << 30;
    int versions = 1000;
    int version_entries = 20;
    // Timed list_versions calls; the workload text reports their median.
    int list_calls = 21;

    // The same layout at a smaller scale: 1000 / 25 still gives 40 files per folder, and 200 / 2 -
    // 1 gives 99 regions per world.
    static Sizes quick() {
        return {.install_files = 1000,
                .install_folders = 25,
                .hash_bytes = 64 << 20,
                .worlds = 2,
                .world_files = 200,
                .saves_bytes = 64 << 20,
                .versions = 100,
                .version_entries = 20,
                .list_calls = 5};
    }
};

constexpr std::uint64_t kMiB = 1 << 20;

double to_ms(double seconds) {
    return seconds * 1000;
}

// Fills `length` characters with the low four bits of successive noise values; bench_list uses it
// for 64-digit file hashes and 40-digit commits that are shaped like real ones but hash nothing.
std::string hex(Noise& noise, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(length, '0');
    for (char& c : out) {
        c = kDigits[noise.next() & 0x0F];
    }
    return out;
}

// Date and commit are fixed here; bench_list overwrites channel, date, commit and notes after the
// call. The id is copied into the title, so "1.0.0" gives "Build 1.0.0".
Version make_version(std::string id, std::vector<FileRef> files) {
    return Version{.id = id,
                   .channel = library::Channel::Stable,
                   .date = "2026-12-01",
                   .commit = "",
                   .title = "Build " + id,
                   .notes = {},
                   .run = "bin/game",
                   .files = std::move(files),
                   .protocol = std::nullopt};
}

// `alternate` where each step adds one sample to `figure`, which each round's line shows.
void alternate_into(Figure& figure, int rounds, const std::function<void()>& ours,
                    const std::function<void()>& baseline) {
    // The round line reads back() of both sample vectors, so each of `ours` and `baseline` must
    // push exactly one sample per round. The label is one-based: round 0 prints as "round 1".
    alternate(rounds, ours, baseline, [&figure](int round) {
        return fmt::format("  round {}: ours {:.1f} {}, {} {:.1f} {}", round + 1,
                           figure.ours.back(), figure.unit, figure.baseline_tool,
                           figure.baseline.back(), figure.unit);
    });
}

// A version of many small files in the store; installed fresh each round (the previous
// install is removed untimed), against `cp -al` of the same tree already laid out.
Figure bench_install(const ScratchDir& scratch, const Sizes& sizes, int rounds) {
    const fs::path root =
        need(library::Library::open(scratch / "install"), "open the library").root;
    Noise noise(1);
    std::vector<FileRef> files;
    std::uint64_t bytes = 0;
    // One staging file is rewritten for every object, then hashed and stored under its SHA-256.
    const fs::path staged = library::staging_path(root, "object.part");
    const int per_folder = sizes.install_files / sizes.install_folders;
    for (int i = 0; i < sizes.install_files; ++i) {
        // With 40 per folder, i = 85 gives folder 2, group 2 / 25 = 0, so
        // "assets/group-00/folder-002/file-00085.bin". File 0 is "bin/game", the path make_version
        // sets as `run`.
        int folder = i / per_folder;
        std::string path = i == 0 ? "bin/game"
                                  : fmt::format("assets/group-{:02}/folder-{:03}/file-{:05}.bin",
                                                folder / 25, folder, i);
        std::uint64_t size = noise.between(1024, 8192);
        write_noise_file(staged, size, noise);
        auto id = need(library::hash_file(staged), "hash an object");
        need(library::store_object(root, id.sha256, staged), "store an object");
        // The size recorded is the one hash_file measured, and `bytes` keeps the intended sizes so
        // the check after the install compares the two.
        files.push_back({path, id.size, id.sha256});
        bytes += size;
    }
    const Version version = make_version("1.0.0", files);
    const fs::path live = root / "runtime" / version.id;
    const fs::path laid_out = scratch / "laid-out";
    const fs::path copy = scratch / "linked-copy";

    // Warm-up: the first install also gives the baseline its laid-out tree.
    need(library::install_version(root, version), "install the version");
    // A count or byte total that differs from what was stored means the install left something
    // out, and its timings would mean nothing.
    const TreeSize installed = tree_size(live);
    if (installed.files != files.size() || installed.bytes != bytes) {
        throw BenchError("the install does not hold every file");
    }
    // Moving the tree out leaves runtime/1.0.0 absent for the first timed install and gives `cp
    // -al` a source that never changes between rounds.
    fs::rename(live, laid_out);
    // Warm-up for the baseline: `cp -al` makes hard links instead of copying data, so the copy is
    // removed before timing starts.
    run_tool({"cp", "-al", laid_out.string(), copy.string()});
    remove_tree(copy);

    Figure figure{
        .name = "install_version",
        .workload = fmt::format("{} files of 1-8 KiB ({:.1f} MiB) in {} folders, a fresh install "
                                "each round",
                                files.size(), double(bytes) / kMiB, installed.folders),
        .unit = "ms",
        .baseline_tool = "cp -al",
        .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtMost, .limit = 1.5}};
    alternate_into(
        figure, rounds,
        [&] {
            // Settling and removal stay outside time_call, so each sample holds only the install
            // or the copy.
            settle();
            figure.ours.push_back(to_ms(time_call(
                [&] { need(library::install_version(root, version), "install the version"); })));
            remove_tree(live);
        },
        [&] {
            settle();
            figure.baseline.push_back(to_ms(time_call([&] {
                run_tool({"cp", "-al", laid_out.string(), copy.string()});
            })));
            remove_tree(copy);
        });
    remove_tree(scratch / "install");
    remove_tree(laid_out);
    return figure;
}

// One big file read from the page cache, against `openssl dgst -sha256`.
Figure bench_hash(const ScratchDir& scratch, const Sizes& sizes, int rounds) {
    Noise noise(2);
    const fs::path file = scratch / "big.bin";
    const fs::path digest = scratch / "digest.txt";
    write_noise_file(file, sizes.hash_bytes, noise);
    settle();
    // Reading the file through once after writing it puts both sides on page-cache reads from the
    // first round.
    read_through(file);

    // Warm-up, and proof that both compute the same thing.
    auto ours = need(library::hash_file(file), "hash the file");
    // With -r, openssl prints the digest first, then the file name, so the first
    // whitespace-separated token read below is the hex digest.
    run_tool({"openssl", "dgst", "-sha256", "-r", file.string()}, digest);
    std::string theirs;
    std::ifstream(digest) >> theirs;
    // Plain string comparison, so both sides must print the digest as lowercase hex.
    if (theirs != ours.sha256) {
        throw BenchError("hash_file and openssl disagree: " + ours.sha256 + " vs " + theirs);
    }

    Figure figure{
        .name = "hash_file",
        .workload = fmt::format("one {:.2f} GiB file, read from the page cache (throughput)",
                                double(sizes.hash_bytes) / (1 << 30)),
        .unit = "MB/s",
        .baseline_tool = "openssl dgst",
        .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtLeast, .limit = 0.9}};
    alternate_into(
        figure, rounds,
        [&] {
            double seconds = time_call([&] { need(library::hash_file(file), "hash the file"); });
            figure.ours.push_back(to_mb_per_s(sizes.hash_bytes, seconds));
        },
        [&] {
            // The baseline's time includes starting the openssl process, while ours is a call in
            // this process.
            double seconds = time_call([&] {
                run_tool({"openssl", "dgst", "-sha256", "-r", file.string()}, digest);
            });
            figure.baseline.push_back(to_mb_per_s(sizes.hash_bytes, seconds));
        });
    fs::remove(file);
    fs::remove(digest);
    return figure;
}

// Sizes for `count` region files adding up to `total`: pairs around the mean, so sizes vary
// while the sum stays exact.
std::vector<std::uint64_t> region_sizes(std::size_t count, std::uint64_t total, Noise& noise) {
    // Each pair is mean - spread and mean + spread, so a pair sums to 2 * mean; spread is at most
    // 3/4 of the mean, so no size drops below a quarter of it. An odd count leaves the last size
    // at the mean. count must be nonzero.
    std::uint64_t mean = total / count;
    std::vector<std::uint64_t> sizes(count, mean);
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        std::uint64_t spread = noise.between(0, mean * 3 / 4);
        sizes[i] = mean - spread;
        sizes[i + 1] = mean + spread;
    }
    // The division remainder goes to the last file: total 1000 over 3 gives 333, 333-ish pair and
    // 333, and the last becomes 334, so the sum is 1000.
    sizes.back() += total - mean * count;
    return sizes;
}

// `sync` of every file and folder `cp -a` makes of `saves` at `copy`, and of the folder that
// gets the copy: what a backup flushes to the disk before and after its rename.
std::vector<std::string> sync_of_copy(const fs::path& saves, const fs::path& copy) {
    std::vector<std::string> args{"sync", copy.parent_path().string(), copy.string()};
    // Paths under `copy` are built lexically from the saves tree, so this works before the copy
    // exists, and the list is computed once outside any timed call.
    for (const auto& entry : fs::recursive_directory_iterator(saves)) {
        args.push_back((copy / entry.path().lexically_relative(saves)).string());
    }
    return args;
}

// A saves folder of a few worlds copied into a fresh backups folder each round, against
// `cp -a` of the same folder followed by `sync` of every file and folder it wrote (a backup
// flushes its copy to the disk, so the baseline does too).
Figure bench_backup(const ScratchDir& scratch, const Sizes& sizes, int rounds) {
    Noise noise(3);
    const fs::path saves = scratch / "saves";
    const fs::path backups = scratch / "backups";
    const fs::path copy = scratch / "saves-copy";
    const std::uint64_t dat_size = 8192;
    const int regions_per_world = sizes.world_files / sizes.worlds - 1;
    // Region files get saves_bytes less the world.dat bytes, so the tree totals saves_bytes
    // exactly: 1 GiB minus 4 × 8192 by default.
    auto region = region_sizes(static_cast<std::size_t>(sizes.worlds * regions_per_world),
                               sizes.saves_bytes - dat_size * sizes.worlds, noise);
    std::size_t next = 0;
    for (int w = 1; w <= sizes.worlds; ++w) {
        fs::path world = saves / fmt::format("world-{}", w);
        for (int r = 0; r < regions_per_world; ++r) {
            // Names run from r.0.0.mca; region 499 is r.19.24.mca.
            write_noise_file(world / "region" / fmt::format("r.{}.{}.mca", r / 25, r % 25),
                             region[next++], noise);
        }
    }
    // Written last, so every world.dat is newer than anything else.
    for (int w = 1; w <= sizes.worlds; ++w) {
        write_noise_file(saves / fmt::format("world-{}", w) / "world.dat", dat_size, noise);
    }
    const TreeSize saved = tree_size(saves);

    // A fresh, empty backups folder makes every call copy for real; the returned folder is
    // checked so that a skipped copy cannot pass for a fast one.
    auto backup = [&] {
        // Besides a returned folder, it must sit directly in `backups`, so a copy placed elsewhere
        // also fails the run.
        auto made = need(library::backup_worlds(saves, backups, "1.0.0", 3), "back up worlds");
        if (!made || made->parent_path() != backups) {
            throw BenchError("backup_worlds made no copy");
        }
        return *made;
    };
    fs::create_directories(backups);
    fs::path first = backup();
    // The first backup must match the saves tree in file count and bytes before any round is
    // timed.
    TreeSize copied = tree_size(first);
    if (copied.files != saved.files || copied.bytes != saved.bytes) {
        throw BenchError("the backup does not hold the whole saves folder");
    }
    // Removing the backups folder here and recreating it before each timed call keeps every round
    // copying into an empty folder.
    remove_tree(backups);
    const std::vector<std::string> sync_copy = sync_of_copy(saves, copy);
    // Warm-up of the baseline, removed before the rounds start.
    run_tool({"cp", "-a", saves.string(), copy.string()});
    run_tool(sync_copy);
    remove_tree(copy);

    Figure figure{
        .name = "backup_worlds",
        .workload = fmt::format("{} worlds, {} files, {:.2f} GiB, a fresh backups folder each "
                                "round; both sides flush every file and folder they wrote (the "
                                "baseline with `sync` of each)",
                                sizes.worlds, saved.files, double(saved.bytes) / (1 << 30)),
        .unit = "ms",
        .baseline_tool = "cp -a + sync",
        .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtMost, .limit = 1.2}};
    alternate_into(
        figure, rounds,
        [&] {
            // The folder is created before settle and outside time_call, so only backup_worlds
            // itself is timed.
            fs::create_directories(backups);
            settle();
            figure.ours.push_back(to_ms(time_call(backup)));
            remove_tree(backups);
        },
        [&] {
            settle();
            // Both commands fall inside one timed call, matching a backup that copies and flushes.
            figure.baseline.push_back(to_ms(time_call([&] {
                run_tool({"cp", "-a", saves.string(), copy.string()});
                run_tool(sync_copy);
            })));
            remove_tree(copy);
        });
    remove_tree(saves);
    return figure;
}

// Many version files read, checked and sorted per call; no baseline tool, an absolute goal.
Figure bench_list(const ScratchDir& scratch, const Sizes& sizes) {
    const fs::path root = need(library::Library::open(scratch / "list"), "open the library").root;
    Noise noise(4);
    for (int i = 0; i < sizes.versions; ++i) {
        std::vector<FileRef> files;
        for (int f = 0; f < sizes.version_entries; ++f) {
            files.push_back(
                {fmt::format("data/pack-{:02}.bin", f), noise.between(1, 1 << 24), hex(noise, 64)});
        }
        // Ids are unique for up to 1000 versions: i = 345 gives "1.3.45", with date 2026-10-10
        // from 345 % 12 = 9 and 345 % 28 = 9.
        Version version = make_version(fmt::format("1.{}.{}", i / 100, i % 100), files);
        // Every tenth version is Beta, starting with 1.0.0.
        version.channel = i % 10 == 0 ? library::Channel::Beta : library::Channel::Stable;
        version.date = fmt::format("2026-{:02}-{:02}", 1 + i % 12, 1 + i % 28);
        version.commit = hex(noise, 40);
        version.notes = {"Faster chunk loading.", "Fixed a crash when leaving a world."};
        need(library::write_json(library::version_file(root, version.id), version),
             "write a version");
    }

    // A call that reads fewer versions or reports any error fails the run instead of giving a fast
    // sample.
    auto list = [&] {
        auto found = need(library::list_versions(root), "list versions");
        if (found.versions.size() != static_cast<std::size_t>(sizes.versions) ||
            !found.errors.empty()) {
            throw BenchError("list_versions did not read every version");
        }
    };
    list();  // warm-up
    Figure figure{.name = "list_versions",
                  .workload = fmt::format("{} version files of {} entries each, median of {} calls",
                                          sizes.versions, sizes.version_entries, sizes.list_calls),
                  .unit = "ms",
                  .goal = {.of = Goal::Of::Ours, .bound = Goal::Bound::Below, .limit = 50}};
    // No settle between calls, and the interrupt check comes after each sample is recorded.
    for (int call = 0; call < sizes.list_calls; ++call) {
        figure.ours.push_back(to_ms(time_call(list)));
        check_interrupted();
    }
    remove_tree(scratch / "list");
    return figure;
}

struct Options : CommonOptions {
    // --rounds defaults to 5 and --json to the path the build defines as TESSOVAR_BENCH_RESULTS.
    Options() : CommonOptions{.rounds = 5, .json = TESSOVAR_BENCH_RESULTS} {}
};

constexpr const char* kUsage =
    "usage: library_bench [--rounds N] [--quick] [--json FILE]\n"
    "  --rounds N   rounds of each benchmark and its baseline (default 5)\n"
    "  --quick      much less data: a smoke run whose figures mean nothing\n"
    "  --json FILE  where the results go (default next to this program)\n";

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    if (!read_options(argc, argv, options)) {
        return std::nullopt;
    }
    return options;
}

// The four benchmarks run in a fixed order, each removing the folders it made, and all share one
// scratch folder and one set of sizes; the load average is read once, before the first.
int run(const Options& options) {
    watch_interrupts();
    const Sizes sizes = options.quick ? Sizes::quick() : Sizes{};
    ScratchDir scratch;
    RunInfo info{.rounds = options.rounds,
                 .quick = options.quick,
                 .scratch = scratch.path(),
                 .load_at_start = load_average()};
    say(fmt::format("scratch folder {} (removed at the end)", scratch.path().string()));

    std::vector<Figure> figures;
    say("install_version against cp -al");
    figures.push_back(bench_install(scratch, sizes, options.rounds));
    say("hash_file against openssl dgst -sha256");
    figures.push_back(bench_hash(scratch, sizes, options.rounds));
    say("backup_worlds against cp -a + sync");
    figures.push_back(bench_backup(scratch, sizes, options.rounds));
    say("list_versions");
    figures.push_back(bench_list(scratch, sizes));

    finish_report(info, figures, options.json);
    return 0;
}

}  // namespace
}  // namespace tessovar::bench

int main(int argc, char** argv) {
    using namespace tessovar::bench;
    return benchmark_main("library_bench", kUsage, parse_options(argc, argv),
                          [](const auto& options) { return run(options); });
}
