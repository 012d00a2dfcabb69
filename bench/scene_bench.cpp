// The idle cost of the launcher: the night scene animates for as long as the launcher is open.
// A window showing only the scene runs for a while under Xvfb, against a plain Qt Quick window of
// the same size running one endless NumberAnimation, measured in the same run and drawn the same
// way (the way the launcher chooses): CPU time per second, peak memory, and the time to build and
// draw one frame. A third window puts semi-transparent cards where the launcher's screen has
// them over the scene, so that what they cost over the moving scene shows.
//
// The same program is both sides: run with --window it is the measured window itself.
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/src/drawing.hpp"
#include "app/src/widgets/builtin_assets.hpp"
#include "app/src/widgets/widgets.hpp"
#include "bench/harness.hpp"
#include "bench/options.hpp"
#include "bench/qt_windows.hpp"
#include "bench/report.hpp"
#include "bench/window_kinds.hpp"
#include "bench/x_server.hpp"

namespace tessovar::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kSceneWindow = R"(
import QtQuick
import QtQuick.Window
import Tessovar.Widgets

Window {
    width: 1120
    height: 700
    visible: true
    Backdrop { anchors.fill: parent }
}
)";

// The scene with the launcher's cards where its screen has them: the right column and the notice
// bar, in the cards' colours. The software renderer repaints every card over a part of the scene
// that changed.
constexpr auto kCardsWindow = R"(
import QtQuick
import QtQuick.Window
import Tessovar.Widgets

Window {
    width: 1120
    height: 700
    visible: true
    Backdrop { anchors.fill: parent }
    Repeater {
        model: [Qt.rect(780, 96, 316, 180), Qt.rect(780, 288, 316, 160),
                Qt.rect(780, 460, 316, 150), Qt.rect(180, 32, 760, 40)]
        Rectangle {
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            color: "#d1090b1a"
            border.width: 1
            border.color: "#14ffffff"
        }
    }
}
)";

using Kind = WindowKind;
// This benchmark's windows, in the order of its first round.
constexpr Kind kKinds[] = {Kind::Plain, Kind::Scene, Kind::Cards};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Frame times, written by the thread that renders (the render thread, or the main thread with
// the basic loop) and read on the main thread when the run ends.
struct FrameTimes {
    std::atomic<std::int64_t> started{0};
    std::atomic<std::int64_t> total{0};
    std::atomic<std::int64_t> frames{0};
};

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// One measured window: warms up, then measures for `seconds` and prints one JSON line.
int run_window(Kind kind, double seconds, double warmup, char* program) {
    int argc = 1;
    char* argv[] = {program, nullptr};
    QGuiApplication application(argc, argv);
    // Every window is drawn the way the launcher draws its own, so the ratios compare the scene
    // with the baseline on the same renderer.
    app::choose_drawing();
    QQmlApplicationEngine engine;
    switch (kind) {
        case Kind::Scene:
            app::widgets::install(engine, app::widgets::builtin_assets());
            engine.loadData(kSceneWindow);
            break;
        case Kind::Plain:
            engine.loadData(kPlainWindow);
            break;
        case Kind::Cards:
            app::widgets::install(engine, app::widgets::builtin_assets());
            engine.loadData(kCardsWindow);
            break;
        default:  // the launcher benchmark's
            return 2;
    }
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window == nullptr) {
        return 1;
    }

    // A frame is built (synchronised: the items' nodes updated) and then drawn and swapped.
    FrameTimes times;
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&times] { times.started.store(now_ns()); }, Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&times] {
            times.total.fetch_add(now_ns() - times.started.load());
            times.frames.fetch_add(1);
        },
        Qt::DirectConnection);

    struct Mark {
        Clock::time_point wall;
        double cpu = 0;
        std::int64_t frames = 0;
        std::int64_t frame_ns = 0;
    };
    auto mark = [&times] {
        return Mark{Clock::now(), cpu_seconds(), times.frames.load(), times.total.load()};
    };
    Mark start;
    QTimer::singleShot(static_cast<int>(warmup * 1000), [&] { start = mark(); });
    QTimer::singleShot(static_cast<int>((warmup + seconds) * 1000), [&] {
        Mark end = mark();
        double wall = std::chrono::duration<double>(end.wall - start.wall).count();
        std::int64_t frames = end.frames - start.frames;
        nlohmann::json out{
            {"cpu_ms_per_s", (end.cpu - start.cpu) * 1000 / wall},
            {"fps", frames / wall},
            {"frame_ms", frames > 0 ? (end.frame_ns - start.frame_ns) / 1e6 / frames : 0.0}};
        std::printf("%s\n", out.dump().c_str());
        std::fflush(stdout);
        application.quit();
    });
    return application.exec();
}

struct Sample {
    double cpu_ms_per_s = 0;
    double fps = 0;
    double frame_ms = 0;
    double peak_mib = 0;
};

struct Options : CommonOptions {
    Options() : CommonOptions{.rounds = 3, .json = TESSOVAR_BENCH_RESULTS} {}

    double seconds = 20;
    // Qt Quick's software renderer, whatever the launcher would choose on this machine.
    bool software = false;
};

constexpr const char* kUsage =
    "usage: scene_bench [--rounds N] [--quick] [--seconds S] [--software] [--json FILE]\n"
    "  --rounds N   rounds of the plain window, the scene and the scene with cards (default 3)\n"
    "  --quick      one short round: a smoke run whose figures mean nothing\n"
    "  --seconds S  how long each window is measured (default 20)\n"
    "  --software   every window with Qt Quick's software renderer, whatever the launcher\n"
    "               would choose\n"
    "  --json FILE  where the results go (default next to this program)\n";

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    const Option own[] = {
        seconds_option(options.seconds),
        {"--software", false,
         [&](const char*) {
             options.software = true;
             return true;
         }},
    };
    if (!read_options(argc, argv, options, own)) {
        return std::nullopt;
    }
    if (options.quick) {
        options.rounds = 1;
        options.seconds = 4;
    }
    return options;
}

int run(const Options& options) {
    watch_interrupts();
    ScratchDir scratch;
    RunInfo info{.title = "TESSOVAR scene benchmark",
                 .rounds = options.rounds,
                 .quick = options.quick,
                 .scratch = scratch.path(),
                 .load_at_start = load_average()};
    XServer x_server(scratch / "xvfb.log");
    say(fmt::format("Xvfb on display {}", x_server.display()));
    // The windows are the launcher's real kind: X11, drawn with the renderer the launcher chooses
    // (here, with OpenGL on the processor, Qt Quick's software renderer); --software asks for the
    // software renderer whatever the machine.
    ::setenv("DISPLAY", x_server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QSG_INFO", "1", 1);
    // Xvfb has no vertical sync to hold the threaded loop to the display's rate, so its frame
    // rate would depend on how fast frames are; the basic loop's 16 ms timer gives every window
    // the same 60 frames a second a real display would.
    ::setenv("QSG_RENDER_LOOP", "basic", 1);
    if (options.software) {
        ::setenv("QT_QUICK_BACKEND", "software", 1);
    } else {
        ::unsetenv("QT_QUICK_BACKEND");
    }
    ::unsetenv("QT_SCALE_FACTOR");

    const fs::path self = fs::read_symlink("/proc/self/exe");
    const double warmup = options.quick ? 1 : 3;
    // Each window's standard error, where QSG_INFO says how it is drawn.
    auto errors_of = [&scratch](Kind kind) {
        return scratch / fmt::format("{}.err", window_name(kind));
    };
    auto measure = [&](Kind kind) {
        fs::path output = scratch / "window.json";
        fs::path errors = errors_of(kind);
        ToolUsage usage = run_measured(
            {self.string(), "--window", window_name(kind), "--seconds",
             fmt::format("{}", options.seconds), "--warmup", fmt::format("{}", warmup)},
            output, errors);
        std::ifstream in(output);
        nlohmann::json line = nlohmann::json::parse(in);
        return Sample{.cpu_ms_per_s = line.at("cpu_ms_per_s"),
                      .fps = line.at("fps"),
                      .frame_ms = line.at("frame_ms"),
                      .peak_mib = usage.max_rss_kib / 1024.0};
    };

    auto cpu_figure = [](const char* name) {
        return Figure{.name = name,
                      .unit = "ms/s",
                      .baseline_tool = "plain window",
                      .goal = {.of = Goal::Of::Ratio, .bound = Goal::Bound::AtMost, .limit = 1.5}};
    };
    // One frame must fit a 60 Hz display's frame.
    auto frame_figure = [](const char* name) {
        return Figure{.name = name,
                      .unit = "ms",
                      .baseline_tool = "plain window",
                      .goal = {.of = Goal::Of::Ours, .bound = Goal::Bound::Below, .limit = 16.7}};
    };
    Figure scene_cpu = cpu_figure("scene_cpu");
    Figure cards_cpu = cpu_figure("scene_cards_cpu");
    Figure memory{.name = "scene_extra_memory",
                  .unit = "MiB",
                  .goal = {.of = Goal::Of::Ours, .bound = Goal::Bound::AtMost, .limit = 30}};
    Figure scene_frame = frame_figure("scene_frame");
    Figure cards_frame = frame_figure("scene_cards_frame");
    std::map<Kind, std::vector<double>> fps;
    std::map<Kind, std::vector<double>> peaks;

    // Who goes first turns every round.
    std::vector<Kind> order(std::begin(kKinds), std::end(kKinds));
    for (int round = 0; round < options.rounds; ++round) {
        std::map<Kind, Sample> samples;
        for (Kind kind : order) {
            samples[kind] = measure(kind);
            fps[kind].push_back(samples[kind].fps);
            peaks[kind].push_back(samples[kind].peak_mib);
        }
        std::rotate(order.begin(), order.begin() + 1, order.end());
        const Sample& plain = samples.at(Kind::Plain);
        const Sample& scene = samples.at(Kind::Scene);
        const Sample& cards = samples.at(Kind::Cards);
        scene_cpu.ours.push_back(scene.cpu_ms_per_s);
        scene_cpu.baseline.push_back(plain.cpu_ms_per_s);
        cards_cpu.ours.push_back(cards.cpu_ms_per_s);
        cards_cpu.baseline.push_back(plain.cpu_ms_per_s);
        memory.ours.push_back(scene.peak_mib - plain.peak_mib);
        scene_frame.ours.push_back(scene.frame_ms);
        scene_frame.baseline.push_back(plain.frame_ms);
        cards_frame.ours.push_back(cards.frame_ms);
        cards_frame.baseline.push_back(plain.frame_ms);
        auto line = [&plain](const char* name, const Sample& sample) {
            std::string ratio =
                &sample == &plain
                    ? ""
                    : fmt::format(" ({:.2f}x)", sample.cpu_ms_per_s / plain.cpu_ms_per_s);
            return fmt::format("{} {:.1f} ms/s CPU{}, {:.1f} fps, {:.2f} ms/frame, {:.1f} MiB peak",
                               name, sample.cpu_ms_per_s, ratio, sample.fps, sample.frame_ms,
                               sample.peak_mib);
        };
        say(fmt::format("  round {}: {}; {}; {}", round + 1, line("plain", plain),
                        line("scene", scene), line("cards", cards)));
        check_interrupted();
    }

    // What Qt chose, as QSG_INFO told it: the software backend says it loads, QRhi names the
    // graphics API and then the renderer.
    auto drawn_with = [&errors_of](Kind kind) {
        fs::path errors = errors_of(kind);
        for (std::string_view what : {"Loading backend", "RENDERER", "Using QRhi"}) {
            if (std::string line = info_line(errors, what); !line.empty()) {
                return line;
            }
        }
        return std::string("renderer unknown");
    };
    std::string window = fmt::format(
        "1120x700 windows under Xvfb, the plain window [{}], the scene [{}], the scene with "
        "cards [{}], {} s each after {} s of warm-up",
        drawn_with(Kind::Plain), drawn_with(Kind::Scene), drawn_with(Kind::Cards), options.seconds,
        warmup);
    auto median_of = [&](auto& list, Kind kind) { return median(list.at(kind)); };
    scene_cpu.workload = fmt::format(
        "CPU time per second of the whole process (getrusage, every thread), {}; ours shows "
        "only the scene ({:.1f} fps), the plain window one endless NumberAnimation ({:.1f} fps)",
        window, median_of(fps, Kind::Scene), median_of(fps, Kind::Plain));
    cards_cpu.workload = fmt::format(
        "the same, with four cards (#090B1A at alpha 209, a 1 px border of white at alpha 20) "
        "over the scene where the launcher's screen has them: three in the right column "
        "(x 780, 316 px wide) and the notice bar (760x40 at the top) ({:.1f} fps)",
        median_of(fps, Kind::Cards));
    memory.workload = fmt::format(
        "peak resident set (wait4) of the scene window ({:.1f} MiB) minus the plain window's "
        "({:.1f} MiB), per round",
        median_of(peaks, Kind::Scene), median_of(peaks, Kind::Plain));
    scene_frame.workload =
        "from the start of synchronising (the items' nodes updated) to the end of the swap, "
        "average per frame over the measured seconds";
    cards_frame.workload = "the same, with the cards";

    std::vector<Figure> figures = {scene_cpu, cards_cpu, memory, scene_frame, cards_frame};
    finish_report(info, figures, options.json);
    return 0;
}

}  // namespace
}  // namespace tessovar::bench

int main(int argc, char** argv) {
    // The measured window itself: scene_bench --window plain|scene|cards --seconds S --warmup W.
    if (argc == 7 && std::string(argv[1]) == "--window") {
        auto kind = tessovar::bench::window_kind(argv[2], tessovar::bench::kKinds);
        return kind ? tessovar::bench::run_window(*kind, std::atof(argv[4]), std::atof(argv[6]),
                                                  argv[0])
                    : 2;
    }
    using namespace tessovar::bench;
    return benchmark_main("scene_bench", kUsage, parse_options(argc, argv),
                          [](const auto& options) { return run(options); });
}
