// The launcher as a player meets it, against the plainest Qt Quick windows drawn the same way,
// measured in the same run under Xvfb: how soon its first frame is on screen over a large
// library, what it costs when left alone (shown and minimised), and how long its UI thread is
// held up while an update check, a 1 GiB download and game starts run.
//
// The same program is both sides: run with --child it is one measured window, in a fresh
// process each time, so that start-up and memory are the window's own.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/src/drawing.hpp"
#include "bench/harness.hpp"
#include "bench/launcher_windows.hpp"
#include "bench/options.hpp"
#include "bench/qt_windows.hpp"
#include "bench/report.hpp"
#include "bench/x_server.hpp"
#include "library/install.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/tls.hpp"

namespace tessovar::bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using windows::ChildOptions;
using windows::Kind;

// An address nothing answers on: the launcher learns at once that there is no connection.
constexpr const char* kClosedFeed = "https://127.0.0.1:1";
// The same closed port as the feed, written as host and port without a scheme, because
// launcher.cfg's "server" entry takes that form.
constexpr const char* kClosedServer = "127.0.0.1:1";

// What the data folders and the update site hold; --quick shrinks the download.
struct Sizes {
    int versions = 100;  // the start-up's library
    int worlds = 50;
    int few_versions = 3;  // the idle and minimised windows' library
    int few_worlds = 4;
    // The library the UI thread's gaps are measured over while jobs run: large enough that
    // reading it on the UI thread would show.
    int jobs_versions = 1000;
    int jobs_worlds = 500;
    int site_files = 200;
    // The shift is done on a 64-bit one so that the 1 GiB value (1,073,741,824 bytes) is never
    // computed in int.
    std::uint64_t site_bytes = std::uint64_t{1} << 30;

    // Only the update site shrinks; every library and world count keeps its full default, so a
    // quick run still starts over 100 versions.
    static Sizes quick() {
        Sizes sizes;
        sizes.site_files = 50;
        // 64 << 20 is 67,108,864 bytes, small enough for int before it widens into site_bytes.
        sizes.site_bytes = 64 << 20;
        return sizes;
    }
};

// Returns an empty string when the file is missing or empty; publish_site reads the keygen's
// standard output through it.
std::string first_line(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Makes the parent folders first and truncates any earlier file; a failed flush throws, so a full
// disk stops the run instead of leaving a short file.
void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw BenchError("cannot write " + path.string());
    }
}

// What a data folder's launcher is told: its update feed and friends' server, the keys it
// trusts and the CA of the local HTTPS site.
struct Trust {
    // The whole text of a data folder's keys file: a comment line and the public line the keygen
    // printed.
    std::string keys_text;
    // Filled in only after publish_site, because the TLS certificates are made after the site.
    fs::path ca_cert;
};

// A data folder as the launcher finds it after some use: `versions` versions installed from the
// store (one object, a game that ends at once), `worlds` worlds in the game's saves folder, and
// launcher.cfg naming `feed` and `server`. Versions are "0.X.Y", older than the site's build.
void make_data(const fs::path& data, int versions, int worlds, const std::string& feed,
               const Trust& trust) {
    // Cleared first, so the jobs rounds can call this on the same folder again; it also keeps
    // copy_file below from meeting an existing CA file, which it would refuse with an exception.
    remove_tree(data);
    const fs::path root = windows::library_root(data);
    // The returned value is not kept; a failure throws BenchError labelled with the step's name.
    need(library::Library::open(root), "open the library");
    // The game script is staged, hashed and stored once; every version below lists it as its
    // single file with that same size and hash.
    const fs::path staged = library::staging_path(root, "game.part");
    write_file(staged, "#!/bin/sh\nexit 0\n");
    auto game = need(library::hash_file(staged), "hash the game");
    need(library::store_object(root, game.sha256, staged), "store the game");
    for (int i = 0; i < versions; ++i) {
        // For i = 37 the id is "0.3.7" and the commit "0001025" (0x1000 + 37 in seven hex digits);
        // the day cycles through 1..28, so every month formed is valid. The pairs i / 10, i % 10
        // keep ids unique even past 100, e.g. i = 999 gives "0.99.9".
        library::Version version{.id = fmt::format("0.{}.{}", i / 10, i % 10),
                                 .channel = library::Channel::Stable,
                                 .date = fmt::format("2026-{:02}-{:02}", 1 + i / 28, 1 + i % 28),
                                 .commit = fmt::format("{:07x}", 0x1000 + i),
                                 .title = fmt::format("Сборка {}", i),
                                 .notes = {"Ночь длиннее"},
                                 .run = "bin/game",
                                 .files = {{"bin/game", game.size, game.sha256}},
                                 .protocol = std::nullopt};
        need(library::install_version(root, version), "install a version");
    }
    // Each world is its own numbered folder, counted from 01, holding a 4096-byte world.dat of one
    // repeated letter cycling a to z: world 28 (i = 27) is all 'b'.
    for (int i = 0; i < worlds; ++i) {
        write_file(windows::saves_folder(data) / fmt::format("Мир {:02}", i + 1) / "world.dat",
                   std::string(4096, static_cast<char>('a' + i % 26)));
    }
    // The doubled braces are fmt's escape for literal ones, so the file is a two-key JSON object.
    write_file(
        root / "launcher.cfg",
        fmt::format("{{\n  \"feed\": \"{}\",\n  \"server\": \"{}\"\n}}\n", feed, kClosedServer));
    write_file(windows::keys_file(data), trust.keys_text);
    fs::copy_file(trust.ca_cert, windows::ca_file(data));
    write_file(windows::launcher_file(data), "stand-in for the launcher's own file\n");
}

// The build on the update site: a game that notes each start in the jobs folder's launches
// file, and noise files making up the rest of `sizes.site_bytes`, in pairs of sizes around the
// mean so that they vary while the sum stays exact.
void make_build(const fs::path& folder, const Sizes& sizes, const fs::path& jobs_data) {
    // The script appends one line per start to the jobs folder's launches file, its path quoted in
    // single quotes.
    const std::string game = fmt::format("#!/bin/sh\necho started >> '{}'\n",
                                         windows::launches_file(jobs_data).string());
    write_file(folder / "bin" / "game", game);
    Noise noise(11);
    // One file is the game script, so the noise files number one fewer; site_files must therefore
    // be at least 2, or the division below is by zero.
    const auto count = static_cast<std::uint64_t>(sizes.site_files - 1);
    // The script's own bytes count towards site_bytes, so the noise files get only what is left.
    const std::uint64_t rest = sizes.site_bytes - game.size();
    const std::uint64_t mean = rest / count;
    std::vector<std::uint64_t> lengths(count, mean);
    // Files i and i+1 get mean − spread and mean + spread, summing to twice the mean; with an odd
    // count the last file is left at the mean.
    for (std::size_t i = 0; i + 1 < lengths.size(); i += 2) {
        // At most three quarters of the mean, so the smaller file of a pair keeps at least a
        // quarter of it.
        std::uint64_t spread = noise.between(0, mean * 3 / 4);
        lengths[i] = mean - spread;
        lengths[i + 1] = mean + spread;
    }
    // Adds back what the integer division dropped. In a quick run 64 MiB over 49 noise files
    // leaves rest − 49 × mean, between 0 and 48 bytes, on the last file; with the two-file build
    // count is 1, so the single file gets all of rest.
    lengths.back() += rest - mean * count;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // The one Noise seeded with 11 feeds every file in turn, so the same sizes and contents
        // come back on every run.
        write_noise_file(folder / "data" / fmt::format("pack-{:03}.bin", i + 1), lengths[i], noise);
        // Checked between files, so an interrupt during a large build stops after at most one more
        // file.
        check_interrupted();
    }
}

// The signed site with the build, and the keys text that trusts it, made with the maker's tool
// and a key of this run alone.
std::string publish_site(const ScratchDir& scratch, const fs::path& tool, const Sizes& sizes,
                         const fs::path& site, const fs::path& jobs_data) {
    const fs::path build = scratch / "build";
    const fs::path secret = scratch / "release.secret";
    make_build(build, sizes, jobs_data);
    const fs::path public_line = scratch / "public.txt";
    // The keygen's standard output, the public line, goes into public.txt; its errors go to a file
    // shown on failure.
    run_measured({tool.string(), "keygen", "--secret", secret.string()}, public_line,
                 scratch / "keygen.err");
    run_measured({tool.string(), "publish", "--site", site.string(), "--secret", secret.string(),
                  "--build", build.string(), "--version", windows::kJobsVersion, "--channel",
                  "stable", "--run", "bin/game", "--title", "Benchmark build"},
                 "/dev/null", scratch / "publish.err");
    // Only the signed site is served, so the build folder is removed once publish has run, freeing
    // scratch space before the data folders are made.
    remove_tree(build);
    // Every file once, so that nginx never waits on the disk.
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
        if (entry.is_regular_file()) {
            read_through(entry.path());
        }
    }
    // The first line alone is kept; an empty keygen output would leave only the comment line.
    return "# this benchmark run only\n" + first_line(public_line) + "\n";
}

struct Options : CommonOptions {
    // Rounds default to 3 and the results go to the path the build supplied in
    // TESSOVAR_BENCH_RESULTS.
    Options() : CommonOptions{.rounds = 3, .json = TESSOVAR_BENCH_RESULTS} {}

    // Seconds each idle and minimised window is measured; --quick sets it to 4 regardless of
    // --seconds.
    double seconds = 20;
    // The minimised figure with the window hidden, even where a window manager could minimise.
    bool hide = false;
    fs::path tool = TESSOVAR_TOOL;
    // The parts to measure: start, idle, minimised, jobs; all when empty.
    std::vector<std::string> only;

    // An empty list means every part, so no --only measures all four.
    bool wants(std::string_view part) const {
        return only.empty() || std::find(only.begin(), only.end(), part) != only.end();
    }
};

constexpr const char* kUsage =
    "usage: launcher_bench [--rounds N] [--quick] [--seconds S] [--hide] [--json FILE] "
    "[--tool PATH] [--only PARTS]\n"
    "  --rounds N   rounds of every figure; the first frame takes 3 per round (default 3)\n"
    "  --quick      one short round and a 64 MiB download: a smoke run whose figures mean "
    "nothing\n"
    "  --seconds S  how long the idle and minimised windows are measured (default 20)\n"
    "  --hide       hide the launcher's window instead of minimising it through twm\n"
    "  --json FILE  where the results go (default next to this program)\n"
    "  --tool PATH  the tessovar-tool that publishes the site (default the one built here)\n"
    "  --only PARTS the parts to measure, comma-separated: start, idle, minimised, jobs "
    "(default all)\n";

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    const Option own[] = {
        seconds_option(options.seconds),
        {"--hide", false,
         [&](const char*) {
             options.hide = true;
             return true;
         }},
        {"--only", true,
         [&](const char* value) {
             // "idle,jobs" yields "idle" (comma at 4, five characters dropped), then "jobs" (no
             // comma, so the whole rest, and the rest becomes empty). A trailing comma ends the
             // loop cleanly; an empty part, as in "idle,,jobs" or a leading comma, fails the name
             // check below. Repeated names are kept twice, which wants() does not mind.
             for (std::string_view rest = value; !rest.empty();) {
                 std::size_t comma = std::min(rest.find(','), rest.size());
                 std::string part(rest.substr(0, comma));
                 if (part != "start" && part != "idle" && part != "minimised" && part != "jobs") {
                     // Any other name makes the option's handler return false.
                     return false;
                 }
                 options.only.push_back(part);
                 rest.remove_prefix(std::min(comma + 1, rest.size()));
             }
             return true;
         }},
        {"--tool", true,
         [&](const char* value) {
             options.tool = value;
             return true;
         }},
    };
    // On false the caller gets no options, and benchmark_main prints the usage and returns status
    // 2.
    if (!read_options(argc, argv, options, own)) {
        return std::nullopt;
    }
    // Applied after parsing, so --quick overrides --rounds and --seconds whatever their order on
    // the command line.
    if (options.quick) {
        options.rounds = 1;
        options.seconds = 4;
    }
    return options;
}

// Runs measured windows as fresh processes of this same program, each from a copy of the shared
// defaults with only its kind and data folder changed.
class Children {
public:
    Children(const ScratchDir& scratch, ChildOptions defaults)
        : scratch_(scratch), defaults_(std::move(defaults)) {}

    // One errors file per kind, reused by every run of that kind, so describe_renderer reads what
    // the last run of a kind wrote.
    fs::path errors_of(Kind kind) const {
        return scratch_ / fmt::format("{}.err", window_name(kind));
    }

    // Runs one window to its end; its JSON line, with "spawn_ns" (when it was started) and
    // "peak_kib" (its peak resident set, as wait4 saw it) added.
    json run(Kind kind, const fs::path& data) const {
        // A copy, so setting kind and data never changes the defaults later runs start from.
        ChildOptions options = defaults_;
        options.kind = kind;
        options.data = data;
        // All children share one output file; it is parsed right after each run, before the next
        // child writes it.
        const fs::path output = scratch_ / "child.json";
        // Taken before run_measured forks, so the spawn-based figure includes fork, exec and
        // dynamic loading.
        std::int64_t spawn_ns = windows::now_ns();
        ToolUsage usage =
            run_measured(windows::child_args(self_, options), output, errors_of(kind));
        std::ifstream in(output);
        // A missing or malformed line throws; the exception derives from std::exception, so
        // benchmark_main reports it and the run ends with status 1.
        json line = json::parse(in);
        line["spawn_ns"] = spawn_ns;
        line["peak_kib"] = usage.max_rss_kib;
        return line;
    }

    // Mutable on purpose: software and hide are set here once and then apply to every later child.
    ChildOptions& defaults() { return defaults_; }

private:
    // Held by reference, so the ScratchDir must outlive this object; run() declares the scratch
    // folder first.
    const ScratchDir& scratch_;
    ChildOptions defaults_;
    // The path of the running program itself, which each child run executes with its child
    // arguments.
    fs::path self_ = fs::read_symlink("/proc/self/exe");
};

// 51,200 KiB gives 50.0 MiB.
double mib(const json& kib) {
    return kib.get<double>() / 1024;
}

// Looks in the kind's errors file for a line with RENDERER, then for one with backend, and says
// "renderer unknown" when neither is found.
std::string describe_renderer(const Children& children, Kind kind) {
    fs::path errors = children.errors_of(kind);
    std::string line = info_line(errors, "RENDERER");
    if (line.empty()) {
        line = info_line(errors, "backend");
    }
    return line.empty() ? std::string("renderer unknown") : line;
}

int run(const Options& options) {
    watch_interrupts();
    Sizes sizes = options.quick ? Sizes::quick() : Sizes{};
    // The site must still be published, for its keys and address; two files and 1 MiB make that
    // cheap.
    if (!options.wants("jobs")) {
        // Only the keys and the site's address are used: a build of two small files does.
        sizes.site_files = 2;
        sizes.site_bytes = 1 << 20;
    }
    // Made absolute before any folder is made, so a --tool given relative to the working folder
    // still names the same file.
    const fs::path tool = fs::absolute(options.tool);
    // Declared before the X server and nginx, so both are destroyed before the scratch folder is
    // removed.
    ScratchDir scratch;
    RunInfo info{.title = "TESSOVAR launcher benchmark",
                 .rounds = options.rounds,
                 .quick = options.quick,
                 .scratch = scratch.path(),
                 .load_at_start = load_average()};
    say(fmt::format("scratch folder {} (removed at the end)", scratch.path().string()));

    XServer x_server(scratch / "xvfb.log");
    say(fmt::format("Xvfb on display {}", x_server.display()));
    // The launcher's real kind of window, X11, with the render loop scene_bench uses: Xvfb has
    // no vertical sync, and the basic loop's 16 ms timer gives every window 60 frames a second.
    ::setenv("DISPLAY", x_server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QSG_INFO", "1", 1);
    ::setenv("QSG_RENDER_LOOP", "basic", 1);
    ::unsetenv("QT_QUICK_BACKEND");
    ::unsetenv("QSG_RHI_BACKEND");
    ::unsetenv("QT_SCALE_FACTOR");

    // Seconds each idle or minimised child runs before its measured seconds begin.
    const double warmup = options.quick ? 1 : 3;
    Children children(scratch, ChildOptions{.seconds = options.seconds,
                                            .warmup = warmup,
                                            .checks = options.quick ? 3 : 10,
                                            .launches = options.quick ? 2 : 5,
                                            .idle_gaps = options.quick ? 1.0 : 2.0});
    // Every baseline is drawn by the renderer the launcher chooses here.
    const bool software = children.run(Kind::Probe, scratch / "probe").at("software");
    // Set before any measured run, so every baseline window is drawn the way the launcher draws.
    children.defaults().software = software;
    say(fmt::format("the launcher draws with {}", software ? "Qt Quick's software renderer"
                                                           : "Qt's default (graphics) renderer"));

    // The update site and everything the launchers trust.
    const fs::path site = scratch / "site";
    const fs::path jobs_data = scratch / "jobs";
    say(fmt::format("publishing a build of {} files, {:.2f} GiB", sizes.site_files,
                    double(sizes.site_bytes) / (1 << 30)));
    // Published before the TLS files exist; the CA is added to the trust further down.
    Trust trust{.keys_text = publish_site(scratch, tool, sizes, site, jobs_data)};
    fs::create_directories(scratch / "tls");
    const testing::TestCertificates tls = testing::make_test_certificates(scratch / "tls");
    trust.ca_cert = tls.ca_cert;
    // Declared after the scratch folder, so nginx stops before its files go.
    testing::NginxServer server(site, tls);
    say(fmt::format("nginx serves it at {}", server.base_url()));

    // The large library for first frames and the small one for the idle and minimised windows;
    // both point the feed at the closed port, so neither waits on a network.
    const fs::path big = scratch / "big";
    const fs::path small = scratch / "small";
    make_data(big, sizes.versions, sizes.worlds, kClosedFeed, trust);
    make_data(small, sizes.few_versions, sizes.few_worlds, kClosedFeed, trust);

    // 1. Time to the first frame.
    Figure first_frame{.name = "first_frame",
                       .unit = "ms",
                       .baseline_tool = "empty window",
                       .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtMost, .limit = 1.2}};
    // A copy of the goal and baseline tool; only the name differs, since both figures come from
    // the same starts.
    Figure first_spawn = first_frame;
    first_spawn.name = "first_frame_spawn";
    // How long each step of the start-up took, per side, for the notes.
    const std::vector<std::string> step_names = {"application", "fonts",      "drawing",
                                                 "window",      "first_sync", "first_frame"};
    // Per step name, one duration per start, for the medians in the notes.
    std::map<std::string, std::vector<double>> launcher_steps, empty_steps;
    // For a child whose main_ns is 1,000,000,000 and first_frame_ns is 1,350,000,000, from_main
    // gets 350 ms. Each step is timed from the previous stamp present: with application at +40 ms,
    // no fonts stamp and drawing at +90 ms, the steps are application 40 and drawing 50, the
    // missing step's time falling into the next.
    auto starts = [&](Kind kind, const fs::path& data, std::vector<double>& from_main,
                      std::vector<double>& from_spawn,
                      std::map<std::string, std::vector<double>>& steps) {
        json line = children.run(kind, data);
        std::int64_t frame = line.at("first_frame_ns");
        from_main.push_back((frame - line.at("main_ns").get<std::int64_t>()) / 1e6);
        from_spawn.push_back((frame - line.at("spawn_ns").get<std::int64_t>()) / 1e6);
        json stamps = line.at("steps");
        stamps["first_frame"] = frame;
        std::int64_t before = line.at("main_ns");
        for (const std::string& name : step_names) {
            if (stamps.contains(name)) {
                std::int64_t at = stamps.at(name);
                steps[name].push_back((at - before) / 1e6);
                before = at;
            }
        }
    };
    say(fmt::format("first frame: the launcher over {} versions and {} worlds, an empty window",
                    sizes.versions, sizes.worlds));
    // Three starts per round for each side, and none when start is not wanted; the line callback
    // reads back() only after a round has filled every vector.
    alternate(
        options.wants("start") ? options.rounds * 3 : 0,
        [&] {
            starts(Kind::LauncherStart, big, first_frame.ours, first_spawn.ours, launcher_steps);
        },
        [&] {
            starts(Kind::EmptyStart, small, first_frame.baseline, first_spawn.baseline,
                   empty_steps);
        },
        [&](int round) {
            return fmt::format(
                "  round {}: launcher {:.0f} ms ({:.0f} ms from the start of the "
                "process), empty window {:.0f} ms ({:.0f} ms)",
                round + 1, first_frame.ours.back(), first_spawn.ours.back(),
                first_frame.baseline.back(), first_spawn.baseline.back());
        });

    // 2. Idle: the launcher, the plain window and the empty window, who goes first turning.
    Figure idle_cpu{.name = "idle_cpu",
                    .unit = "ms/s",
                    .baseline_tool = "plain window",
                    .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtMost, .limit = 1.5}};
    // The launcher's resident set minus the plain window's from the same round, so it can be
    // negative.
    Figure extra_rss{.name = "idle_extra_rss",
                     .unit = "MiB",
                     .goal = {.of = Goal::Of::Ours, .bound = Goal::Bound::AtMost, .limit = 40}};
    Figure extra_peak{.name = "idle_extra_peak",
                      .unit = "MiB",
                      .goal = {.of = Goal::Of::Ours, .bound = Goal::Bound::AtMost, .limit = 40}};
    Figure rss_vs_empty{
        .name = "idle_rss_vs_empty",
        .unit = "MiB",
        .baseline_tool = "empty window",
        .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtMost, .limit = 1.3}};
    std::vector<double> launcher_rss, plain_rss, launcher_peak, plain_peak, launcher_fps, plain_fps,
        empty_cpu;
    say(fmt::format("idle: {} s each after {} s of warm-up", options.seconds, warmup));
    // Rotated after each round: launcher, plain, empty; then plain, empty, launcher; then empty,
    // launcher, plain; so each kind takes each place once in three rounds.
    std::vector<Kind> order = {Kind::LauncherIdle, Kind::PlainIdle, Kind::EmptyIdle};
    for (int round = 0; options.wants("idle") && round < options.rounds; ++round) {
        std::map<Kind, json> results;
        for (Kind kind : order) {
            results[kind] = children.run(kind, small);
        }
        std::rotate(order.begin(), order.begin() + 1, order.end());
        const json& ours = results.at(Kind::LauncherIdle);
        const json& plain = results.at(Kind::PlainIdle);
        const json& empty = results.at(Kind::EmptyIdle);
        // Only reported: the round's figures are still recorded.
        if (!ours.at("active").get<bool>()) {
            say("  the launcher's window did not have the focus: its scene stood still");
        }
        idle_cpu.ours.push_back(ours.at("cpu_ms_per_s"));
        idle_cpu.baseline.push_back(plain.at("cpu_ms_per_s"));
        extra_rss.ours.push_back(mib(ours.at("rss_kib")) - mib(plain.at("rss_kib")));
        extra_peak.ours.push_back(mib(ours.at("hwm_kib")) - mib(plain.at("hwm_kib")));
        rss_vs_empty.ours.push_back(mib(ours.at("rss_kib")));
        rss_vs_empty.baseline.push_back(mib(empty.at("rss_kib")));
        launcher_rss.push_back(mib(ours.at("rss_kib")));
        plain_rss.push_back(mib(plain.at("rss_kib")));
        launcher_peak.push_back(mib(ours.at("hwm_kib")));
        plain_peak.push_back(mib(plain.at("hwm_kib")));
        launcher_fps.push_back(ours.at("fps"));
        plain_fps.push_back(plain.at("fps"));
        empty_cpu.push_back(empty.at("cpu_ms_per_s"));
        auto line = [](const char* name, const json& r) {
            return fmt::format("{} {:.0f} ms/s CPU, {:.1f} fps, {:.1f} MiB resident ({:.1f} peak)",
                               name, r.at("cpu_ms_per_s").get<double>(), r.at("fps").get<double>(),
                               mib(r.at("rss_kib")), mib(r.at("hwm_kib")));
        };
        say(fmt::format("  round {}: {}; {}; {}", round + 1, line("launcher", ours),
                        line("plain", plain), line("empty", empty)));
        check_interrupted();
    }

    // 3. Minimised: through a window manager when one runs, else hidden.
    Figure minimised{.name = "minimised_cpu",
                     .unit = "ms/s",
                     .baseline_tool = "launcher shown",
                     .baseline = idle_cpu.ours,
                     .goal = {.of = Goal::Of::Ours, .bound = Goal::Bound::Below, .limit = 10}};
    std::string minimised_how;
    {
        // Lives only in this block, so the window manager is destroyed once the minimised rounds
        // are done.
        std::optional<WindowManager> manager;
        if (!options.hide && options.wants("minimised")) {
            manager.emplace(x_server.display(), scratch.path());
        }
        // Hidden with --hide, when this part is not measured, or when the window manager did not
        // start.
        const bool hide = !manager || !manager->running();
        children.defaults().hide = hide;
        say(hide ? "minimised: no window manager runs (twm is not installed, or --hide): the "
                   "window is hidden instead"
                 : "minimised: twm runs; the window minimises itself as its title bar does");
        std::vector<double> fps;
        int really_minimised = 0, still_exposed = 0;
        // Rounds are skipped when the part is not wanted, leaving the figure empty.
        for (int round = 0; options.wants("minimised") && round < options.rounds; ++round) {
            json r = children.run(Kind::LauncherMinimised, small);
            minimised.ours.push_back(r.at("cpu_ms_per_s"));
            fps.push_back(r.at("fps"));
            really_minimised += r.at("minimised").get<bool>() ? 1 : 0;
            still_exposed += r.at("exposed").get<bool>() ? 1 : 0;
            say(fmt::format("  round {}: {:.2f} ms/s CPU, {:.1f} fps, minimised {}, exposed {}",
                            round + 1, minimised.ours.back(), fps.back(),
                            r.at("minimised").get<bool>(), r.at("exposed").get<bool>()));
            check_interrupted();
        }
        // The round count given is options.rounds, the number of minimised rounds actually run.
        minimised_how = fmt::format(
            "{}; the window said it was minimised in {} of {} rounds and was still exposed in {}; "
            "{:.1f} frames a second while away",
            hide ? "hidden with QWindow::hide() (no window manager)"
                 : "minimised with QWindow::showMinimized() under twm",
            really_minimised, options.rounds, still_exposed, median(fps));
        // Reset so the jobs windows are shown normally.
        children.defaults().hide = false;
    }

    // 4. The UI thread while jobs run.
    auto gap_figure = [](std::string name, double limit) {
        return Figure{.name = std::move(name),
                      .unit = "ms",
                      .baseline_tool = "idle launcher",
                      .goal = {.of = Goal::Of::Ours, .bound = Goal::Bound::Below, .limit = limit}};
    };
    // The order of the jobs' phases as the child reports them; the gap figures and turn counts are
    // indexed in this order.
    const char* phases[] = {"worlds", "check", "download", "launch"};
    std::vector<Figure> gap_max, gap_p99;
    for (const char* phase : phases) {
        // Each phase gets two figures, its largest gap and its 99th percentile, with these limits
        // in ms.
        gap_max.push_back(gap_figure(fmt::format("{}_gap_max", phase), 50));
        gap_p99.push_back(gap_figure(fmt::format("{}_gap_p99", phase), 17));
    }
    std::vector<double> download_mb_per_s;
    std::string largest_gaps;
    // One turn count per phase, summed over all rounds.
    int games = 0, turns[4] = {0, 0, 0, 0};
    say(fmt::format("jobs: {} update checks, the download of {:.2f} GiB, {} game starts",
                    children.defaults().checks, double(sizes.site_bytes) / (1 << 30),
                    children.defaults().launches));
    for (int round = 0; options.wants("jobs") && round < options.rounds; ++round) {
        // Rebuilt each round with the live site as its feed and removed at the round's end, so
        // each round downloads and installs the whole build anew.
        make_data(jobs_data, sizes.jobs_versions, sizes.jobs_worlds, server.base_url(), trust);
        // The data folder's dirty pages are written back before the timed child, so that writeback
        // is not charged to it.
        settle();
        json r = children.run(Kind::LauncherJobs, jobs_data);
        const json& measured = r.at("phases");
        const json& idle = measured.at("idle");
        std::string line = fmt::format("  round {}:", round + 1);
        // Each phase is paired with the same round's idle phase as its baseline.
        for (std::size_t i = 0; i < std::size(phases); ++i) {
            const json& phase = measured.at(phases[i]);
            gap_max[i].ours.push_back(phase.at("max_ms"));
            gap_max[i].baseline.push_back(idle.at("max_ms"));
            gap_p99[i].ours.push_back(phase.at("p99_ms"));
            gap_p99[i].baseline.push_back(idle.at("p99_ms"));
            turns[i] += phase.at("turns").get<int>();
            line += fmt::format(" {} largest {:.1f} ms, p99 {:.1f} ms over {:.1f} s;", phases[i],
                                phase.at("max_ms").get<double>(), phase.at("p99_ms").get<double>(),
                                phase.at("seconds").get<double>());
        }
        // 1 GiB, 1,073,741,824 bytes, in 4 s gives about 268.4 MB/s (10^6 bytes per second).
        double seconds = measured.at("download").at("seconds");
        download_mb_per_s.push_back(to_mb_per_s(sizes.site_bytes, seconds));
        games += r.at("games_started").get<int>();
        largest_gaps += fmt::format(" round {}:", round + 1);
        for (const char* phase : phases) {
            std::vector<std::string> gaps;
            // Each listed gap as its length and the second of the phase it ended in.
            for (const json& gap : measured.at(phase).at("largest")) {
                gaps.push_back(fmt::format("{:.1f} ms at {:.2f} s", gap.at("ms").get<double>(),
                                           gap.at("at_s").get<double>()));
            }
            largest_gaps += fmt::format(" {} [{}]", phase, fmt::join(gaps, ", "));
        }
        largest_gaps += ";";
        say(line + fmt::format(" idle largest {:.1f} ms; download {:.0f} MB/s",
                               idle.at("max_ms").get<double>(), download_mb_per_s.back()));
        // Removed so the next round starts from an empty folder, and before the interrupt check so
        // it is gone either way.
        remove_tree(jobs_data);
        check_interrupted();
    }

    // The notes under the table.
    const std::string drawn =
        fmt::format("1120x700 windows under Xvfb, the launcher [{}], the baselines [{}]",
                    describe_renderer(children, Kind::LauncherIdle),
                    describe_renderer(children, Kind::PlainIdle));
    first_frame.workload = fmt::format(
        "from main() to the first frameSwapped of the window, each in a fresh process; ours: the "
        "launcher as its main() opens it over a library of {} versions and {} worlds (update feed "
        "and friends' server at closed local ports), baseline: an empty Qt Quick Window loaded "
        "through QQmlApplicationEngine; {}",
        sizes.versions, sizes.worlds, drawn);
    // operator[] inserts an empty list for a step a side never reported; the empty() check then
    // leaves it out, so only steps seen are listed, in start-up order.
    auto step_text = [&step_names](std::map<std::string, std::vector<double>>& steps) {
        std::vector<std::string> parts;
        for (const std::string& name : step_names) {
            if (!steps[name].empty()) {
                parts.push_back(fmt::format("{} {:.1f}", name, median(steps[name])));
            }
        }
        return fmt::format("{}", fmt::join(parts, ", "));
    };
    // Both sides' step medians go into the notes, taken from main() to each stamp.
    first_spawn.workload = fmt::format(
        "the same starts timed from the moment the benchmark spawned the process, dynamic "
        "loading included; the steps from main() (median ms each, in order): launcher [{}], empty "
        "window [{}]",
        step_text(launcher_steps), step_text(empty_steps));
    idle_cpu.workload = fmt::format(
        "CPU time per second of the whole process (getrusage, every thread) over {} s after {} s "
        "of warm-up; ours: the launcher's whole screen over the night scene ({:.1f} fps), {} "
        "versions, {} worlds, no connection; baseline: one 40x40 rectangle moving endlessly "
        "({:.1f} fps); the empty window took {:.2f} ms/s",
        options.seconds, warmup, median(launcher_fps), sizes.few_versions, sizes.few_worlds,
        median(plain_fps), median(empty_cpu));
    extra_rss.workload = fmt::format(
        "VmRSS at the end of the idle seconds: the launcher's ({:.1f} MiB) minus the plain "
        "window's ({:.1f} MiB), per round",
        median(launcher_rss), median(plain_rss));
    extra_peak.workload = fmt::format(
        "VmHWM, the peak resident set: the launcher's ({:.1f} MiB) minus the plain window's "
        "({:.1f} MiB), per round",
        median(launcher_peak), median(plain_peak));
    rss_vs_empty.workload =
        "VmRSS at the end of the idle seconds, the launcher against an empty Qt Quick window "
        "without animation";
    minimised.workload = fmt::format(
        "CPU per second for {} s from half a second after the window went away, after {} s shown; "
        "{}; baseline: the launcher shown (idle_cpu)",
        options.seconds, warmup, minimised_how);
    const std::string gaps_how = fmt::format(
        "intervals between turns of the UI thread's event loop, as a 1 ms timer in the launcher's "
        "process sees them, in the real window over a library of {} versions and {} worlds; "
        "baseline: the same launcher idle before any job",
        sizes.jobs_versions, sizes.jobs_worlds);
    gap_max[0].workload = fmt::format(
        "{}; the worlds read again 5 times, as when the window comes back to the front "
        "(refreshWorlds), {} turns in all",
        gaps_how, turns[0]);
    gap_max[1].workload = fmt::format(
        "{} update checks in a row against nginx over HTTPS (start_update_check), {} turns in all",
        children.defaults().checks, turns[1]);
    gap_max[2].workload = fmt::format(
        "the download and install of a {:.2f} GiB build of {} files the last check offered "
        "(updateNow), {:.0f} MB/s, {} turns in all",
        double(sizes.site_bytes) / (1 << 30), sizes.site_files, median(download_mb_per_s),
        turns[2]);
    gap_max[3].workload = fmt::format(
        "{} starts of the downloaded version (play), its game a two-line script; {} of {} starts "
        "reached the game; {} turns in all",
        children.defaults().launches, games, children.defaults().launches * options.rounds,
        turns[3]);
    // Every p99 figure gets the same text; only the download's is extended with the largest gaps
    // of every phase.
    for (std::size_t i = 0; i < std::size(phases); ++i) {
        gap_p99[i].workload = fmt::format("99th percentile of the same gaps");
    }
    gap_p99[2].workload +=
        "; the five largest gaps of each phase, with the second of the phase they ended in "
        "(checks and starts: of each one):" +
        largest_gaps;

    // Only the measured parts go into the report, in the order start, idle, minimised, jobs, each
    // phase's largest gap before its 99th percentile.
    std::vector<Figure> figures;
    if (options.wants("start")) {
        figures.insert(figures.end(), {first_frame, first_spawn});
    }
    if (options.wants("idle")) {
        figures.insert(figures.end(), {idle_cpu, extra_rss, extra_peak, rss_vs_empty});
    }
    if (options.wants("minimised")) {
        figures.push_back(minimised);
    }
    for (std::size_t i = 0; options.wants("jobs") && i < std::size(phases); ++i) {
        figures.push_back(gap_max[i]);
        figures.push_back(gap_p99[i]);
    }
    finish_report(info, figures, options.json);
    return 0;
}

}  // namespace
}  // namespace tessovar::bench

// Every run of this program, parent or child, passes here first.
int main(int argc, char** argv) {
    // Taken first: a measured child's start-up counts from here.
    const std::int64_t main_ns = tessovar::bench::windows::now_ns();
    // Started by a measured launcher as its drawing probe: answers and ends here.
    tessovar::app::answer_drawing_probe_if_asked(argc, argv);
    // A child run returns from here without parsing the benchmark's own options.
    if (auto child = tessovar::bench::windows::parse_child(argc, argv)) {
        return tessovar::bench::windows::run_child(*child, argc, argv, main_ns);
    }
    using namespace tessovar::bench;
    // Any exception from run is turned by benchmark_main into one line under this name and status
    // 1.
    return benchmark_main("launcher_bench", kUsage, parse_options(argc, argv),
                          [](const auto& options) { return run(options); });
}
