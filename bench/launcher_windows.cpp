#include "bench/launcher_windows.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "app/src/drawing.hpp"
#include "app/src/launcher/launcher.hpp"
#include "app/src/launcher/state.hpp"
#include "app/src/shell.hpp"
#include "app/src/widgets/fonts.hpp"
#include "bench/qt_windows.hpp"
#include "core/home.hpp"

namespace tessovar::bench::windows {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

bool is_launcher(Kind kind) {
    return kind == Kind::LauncherStart || kind == Kind::LauncherIdle ||
           kind == Kind::LauncherMinimised || kind == Kind::LauncherJobs;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// VmRSS and VmHWM of this process, in KiB.
struct Resident {
    std::int64_t now_kib = 0;
    std::int64_t peak_kib = 0;
};

Resident resident() {
    std::ifstream in("/proc/self/status");
    Resident out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::int64_t value = 0;
        fields >> key >> value;
        if (key == "VmRSS:") {
            out.now_kib = value;
        } else if (key == "VmHWM:") {
            out.peak_kib = value;
        }
    }
    return out;
}

// The one result line, then the end of the process without tearing anything down: background
// jobs may still wait on their sockets, and nothing measured happens after this.
[[noreturn]] void finish(const json& result, int status = 0) {
    std::printf("%s\n", result.dump().c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    finish(json{{"error", text}}, 1);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opens the launcher's window the way the program's main() does, over the data folder.
QQuickWindow* open_launcher(QQmlApplicationEngine& engine, const core::Home& home,
                            const fs::path& data, app::DrawingProbe probe, json& steps) {
    auto fonts = app::widgets::register_fonts(app::widgets::builtin_fonts());
    if (!fonts) {
        fail("fonts: " + fonts.error().toStdString());
    }
    QGuiApplication::setFont(app::widgets::default_font());
    steps["fonts"] = now_ns();
    // The stand-in for the launcher's own file, which the launcher may tidy up around.
    auto surroundings =
        app::launcher::Surroundings::of_this_process(launcher_file(data), home.root);
    if (fs::exists(keys_file(data))) {
        surroundings.release_keys = read_text(keys_file(data));
    }
    if (fs::exists(ca_file(data))) {
        surroundings.ca_file = ca_file(data);
    }
    app::finish_drawing(std::move(probe));
    steps["drawing"] = now_ns();
    auto window = app::open_main_window(engine, home, false, std::move(surroundings));
    if (!window) {
        fail("the window did not open: " + window.error().toStdString());
    }
    (*window)->requestActivate();
    return *window;
}

app::launcher::Launcher* model_of(QQuickWindow* window) {
    auto* model =
        qobject_cast<app::launcher::Launcher*>(window->property("launcher").value<QObject*>());
    if (model == nullptr) {
        fail("the window has no launcher model");
    }
    return model;
}

// Frames swapped, counted by whichever thread renders.
struct Frames {
    std::atomic<std::int64_t> count{0};
    std::atomic<std::int64_t> first_ns{0};
};

void count_frames(QQuickWindow* window, Frames& frames) {
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&frames] {
            std::int64_t zero = 0;
            frames.first_ns.compare_exchange_strong(zero, now_ns());
            frames.count.fetch_add(1);
        },
        Qt::DirectConnection);
}

// CPU and frames from one moment to another.
struct Mark {
    Clock::time_point wall;
    double cpu = 0;
    std::int64_t frames = 0;
};

Mark mark(const Frames& frames) {
    return Mark{Clock::now(), cpu_seconds(), frames.count.load()};
}

json usage_between(const Mark& start, const Mark& end) {
    double wall = std::chrono::duration<double>(end.wall - start.wall).count();
    Resident memory = resident();
    return json{{"cpu_ms_per_s", (end.cpu - start.cpu) * 1000 / wall},
                {"fps", (end.frames - start.frames) / wall},
                {"rss_kib", memory.now_kib},
                {"hwm_kib", memory.peak_kib},
                {"seconds", wall}};
}

int ms(double seconds) {
    return static_cast<int>(seconds * 1000);
}

// The gaps between turns of the UI thread's event loop, per phase of a scripted run: a 1 ms
// timer notes when each turn reaches it, and every phase keeps the intervals it saw. A phase
// starts with its action (in the turn that noticed the previous phase end, so the action's own
// time is in the first gap) and ends in the first turn that finds it done.
class JobsScript {
public:
    struct Phase {
        std::string name;  // phases of one name pool their gaps; empty: not measured
        std::function<void()> start;
        std::function<bool(double seconds)> done;  // seconds since the phase started
    };

    JobsScript(std::vector<Phase> phases, std::function<void(json)> end)
        : phases_(std::move(phases)), end_(std::move(end)) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
    }

    void run() {
        last_ = Clock::now();
        begin(last_);
        timer_.start();
    }

private:
    struct Gaps {
        std::vector<double> ms;
        // The largest gaps with the second of their phase they ended in, for the notes.
        std::vector<std::pair<double, double>> largest;
        double seconds = 0;
        int runs = 0;
    };

    void begin(Clock::time_point now) {
        started_ = now;
        phases_[index_].start();
    }

    void turn() {
        Clock::time_point now = Clock::now();
        const Phase& phase = phases_[index_];
        double seconds = std::chrono::duration<double>(now - started_).count();
        if (!phase.name.empty()) {
            Gaps& gaps = gaps_[phase.name];
            double gap = std::chrono::duration<double, std::milli>(now - last_).count();
            gaps.ms.push_back(gap);
            gaps.largest.emplace_back(gap, seconds);
            std::sort(gaps.largest.begin(), gaps.largest.end(), std::greater<>());
            if (gaps.largest.size() > 5) {
                gaps.largest.pop_back();
            }
        }
        last_ = now;
        if (!phase.done(seconds)) {
            return;
        }
        if (!phase.name.empty()) {
            Gaps& gaps = gaps_[phase.name];
            gaps.seconds += seconds;
            gaps.runs += 1;
        }
        if (++index_ == phases_.size()) {
            timer_.stop();
            end_(summary());
            return;
        }
        begin(now);
    }

    json summary() const {
        json out = json::object();
        for (const auto& [name, gaps] : gaps_) {
            std::vector<double> sorted = gaps.ms;
            std::sort(sorted.begin(), sorted.end());
            if (sorted.empty()) {
                continue;
            }
            // The smallest gap that at least 99 % of the gaps do not exceed.
            std::size_t rank = (sorted.size() * 99 + 99) / 100;
            json largest = json::array();
            for (const auto& [gap, at] : gaps.largest) {
                largest.push_back(json{{"ms", gap}, {"at_s", at}});
            }
            out[name] = json{{"max_ms", sorted.back()},
                             {"p99_ms", sorted[rank - 1]},
                             {"median_ms", sorted[sorted.size() / 2]},
                             {"turns", sorted.size()},
                             {"runs", gaps.runs},
                             {"seconds", gaps.seconds},
                             {"largest", largest}};
        }
        return out;
    }

    std::vector<Phase> phases_;
    std::function<void(json)> end_;
    QTimer timer_;
    std::size_t index_ = 0;
    Clock::time_point started_;
    Clock::time_point last_;
    std::map<std::string, Gaps> gaps_;
};

// The launcher driven as a player would: the worlds read again a few times, a few update
// checks, the download the last one offers, then a few starts of the downloaded game; gaps
// measured in each.
void script_jobs(QQuickWindow* window, const ChildOptions& options,
                 std::unique_ptr<JobsScript>& script) {
    using namespace app::launcher;
    Launcher* model = model_of(window);
    auto checking = [model] { return std::holds_alternative<Checking>(model->state().update); };
    auto asking = [model] {
        return std::holds_alternative<core::status::Asking>(model->state().server_state);
    };
    auto nothing = [] {};
    auto what_it_says = [model] {
        return fmt::format("notice \"{}\", status line \"{}\"", model->notice_text().toStdString(),
                           model->status_text().toStdString());
    };
    auto games_started = [data = options.data] {
        std::ifstream in(launches_file(data));
        return static_cast<int>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    };

    std::vector<JobsScript::Phase> phases;
    // The start-up's own check and server question end before anything is measured.
    phases.push_back({"", nothing, [=, warmup = options.warmup](double seconds) {
                          return seconds >= warmup && !checking() && !asking();
                      }});
    phases.push_back(
        {"idle", nothing, [idle = options.idle_gaps](double seconds) { return seconds >= idle; }});
    // The window coming back to the front reads the worlds again, as after a game.
    for (int i = 0; i < 5; ++i) {
        phases.push_back({"worlds", [model] { model->refreshWorlds(); },
                          [](double seconds) { return seconds >= 0.2; }});
    }
    for (int i = 0; i < options.checks; ++i) {
        phases.push_back({"check", [model] { model->start_update_check(); },
                          [checking](double) { return !checking(); }});
    }
    phases.push_back({"download",
                      [model, what_it_says] {
                          if (!std::holds_alternative<Available>(model->state().update)) {
                              fail("the check offers no update: " + what_it_says());
                          }
                          model->updateNow();
                      },
                      [model](double) { return !model->state().downloading(); }});
    // The check that follows a download ends unmeasured.
    phases.push_back({"", nothing, [checking](double) { return !checking(); }});
    for (int i = 0; i < options.launches; ++i) {
        phases.push_back({"launch",
                          [model, what_it_says] {
                              const auto* selected = model->state().selected();
                              if (selected == nullptr || selected->id != kJobsVersion) {
                                  fail("the download is not the selected version: " +
                                       what_it_says());
                              }
                              model->play();
                          },
                          [model](double) { return !model->state().launching; }});
        // The game ends on its own; the next start waits a moment, unmeasured.
        phases.push_back({"", nothing, [](double seconds) { return seconds >= 0.3; }});
    }
    // Every start reached the game: one line each in the launches file.
    phases.push_back({"", nothing, [games_started, launches = options.launches](double seconds) {
                          return games_started() >= launches || seconds >= 10;
                      }});
    script = std::make_unique<JobsScript>(std::move(phases),
                                          [model, what_it_says, games_started](json phases_json) {
                                              finish(json{{"phases", phases_json},
                                                          {"games_started", games_started()},
                                                          {"launch_count", model->launch_count()},
                                                          {"says", what_it_says()}});
                                          });
    script->run();
}

}  // namespace

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

std::vector<std::string> child_args(const fs::path& program, const ChildOptions& options) {
    std::vector<std::string> args = {program.string(),
                                     "--child",
                                     window_name(options.kind),
                                     "--data",
                                     options.data.string(),
                                     "--seconds",
                                     fmt::format("{}", options.seconds),
                                     "--warmup",
                                     fmt::format("{}", options.warmup),
                                     "--checks",
                                     std::to_string(options.checks),
                                     "--launches",
                                     std::to_string(options.launches),
                                     "--idle-gaps",
                                     fmt::format("{}", options.idle_gaps)};
    if (options.software) {
        args.push_back("--software");
    }
    if (options.hide) {
        args.push_back("--hide");
    }
    return args;
}

std::optional<ChildOptions> parse_child(int argc, char** argv) {
    if (argc < 3 || std::string_view(argv[1]) != "--child") {
        return std::nullopt;
    }
    auto kind = window_kind(argv[2], kKinds);
    if (!kind) {
        return std::nullopt;
    }
    ChildOptions options{.kind = *kind};
    for (int i = 3; i < argc; ++i) {
        std::string_view arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--software") {
            options.software = true;
        } else if (arg == "--hide") {
            options.hide = true;
        } else if (arg == "--data") {
            options.data = next, ++i;
        } else if (arg == "--seconds") {
            options.seconds = std::atof(next), ++i;
        } else if (arg == "--warmup") {
            options.warmup = std::atof(next), ++i;
        } else if (arg == "--checks") {
            options.checks = std::atoi(next), ++i;
        } else if (arg == "--launches") {
            options.launches = std::atoi(next), ++i;
        } else if (arg == "--idle-gaps") {
            options.idle_gaps = std::atof(next), ++i;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

int run_child(const ChildOptions& options, int argc, char** argv, std::int64_t main_ns) {
    // As the program's main(): the renderer is asked of a child (this program again, answering
    // as the drawing probe) while the data folder is chosen, the game's saves beside it.
    std::optional<app::DrawingProbe> probe;
    std::optional<core::Home> home;
    if (is_launcher(options.kind) || options.kind == Kind::Probe) {
        probe = app::start_drawing_probe({.program = fs::read_symlink("/proc/self/exe")});
    }
    if (is_launcher(options.kind)) {
        ::setenv("APPDATA", appdata(options.data).c_str(), 1);
        home = core::resolve_home(launcher_file(options.data), library_root(options.data).string());
    }
    // When each step of the start-up ended, for the notes on where the time goes.
    json steps = json::object();
    int qt_argc = 1;
    QGuiApplication application(qt_argc, argv);
    (void)argc;
    steps["application"] = now_ns();
    if (options.kind == Kind::Probe) {
        app::Drawing drawing = app::finish_drawing(std::move(*probe));
        finish(json{{"software", drawing == app::Drawing::Software}});
    }
    if (!is_launcher(options.kind)) {
        if (options.software) {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
        steps["drawing"] = now_ns();
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    if (is_launcher(options.kind)) {
        window = open_launcher(engine, *home, options.data, std::move(*probe), steps);
    } else {
        engine.loadData(options.kind == Kind::PlainIdle ? kPlainWindow : kEmptyWindow);
        auto roots = engine.rootObjects();
        window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
        if (window == nullptr) {
            fail("the window did not open");
        }
    }
    steps["window"] = now_ns();
    Frames frames;
    count_frames(window, frames);

    Mark start;
    std::unique_ptr<JobsScript> script;
    switch (options.kind) {
        case Kind::LauncherStart:
        case Kind::EmptyStart:
            // The first frame's synchronisation (the items' nodes made) starts its drawing.
            QObject::connect(
                window, &QQuickWindow::beforeSynchronizing, window,
                [&steps] {
                    if (!steps.contains("first_sync")) {
                        steps["first_sync"] = now_ns();
                    }
                },
                Qt::DirectConnection);
            // Reported from the UI thread, once the first frame is out.
            QObject::connect(
                window, &QQuickWindow::frameSwapped, &application,
                [&frames, &steps, main_ns] {
                    finish(json{{"main_ns", main_ns},
                                {"first_frame_ns", frames.first_ns.load()},
                                {"steps", steps}});
                },
                Qt::QueuedConnection);
            break;
        case Kind::LauncherIdle:
        case Kind::PlainIdle:
        case Kind::EmptyIdle:
            QTimer::singleShot(ms(options.warmup), [&] { start = mark(frames); });
            QTimer::singleShot(ms(options.warmup + options.seconds), [&] {
                json out = usage_between(start, mark(frames));
                // The launcher's scene stands still in a window without the focus.
                out["active"] = window->isActive();
                finish(out);
            });
            break;
        case Kind::LauncherMinimised:
            QTimer::singleShot(ms(options.warmup), [&] {
                if (options.hide) {
                    application.setQuitOnLastWindowClosed(false);
                    window->hide();
                } else {
                    window->showMinimized();
                }
            });
            // Half a second for the window manager to take the window away.
            QTimer::singleShot(ms(options.warmup + 0.5), [&] { start = mark(frames); });
            QTimer::singleShot(ms(options.warmup + 0.5 + options.seconds), [&] {
                json out = usage_between(start, mark(frames));
                out["minimised"] = window->windowStates().testFlag(Qt::WindowMinimized);
                out["exposed"] = window->isExposed();
                out["visible"] = window->isVisible();
                finish(out);
            });
            break;
        case Kind::LauncherJobs:
            QTimer::singleShot(0, [&] { script_jobs(window, options, script); });
            break;
        case Kind::Probe:  // it has reported already
        default:           // the scene benchmark's windows are never started here
            break;
    }
    // A child that never reports is stopped, so the run cannot hang on it.
    double deadline =
        options.kind == Kind::LauncherJobs ? 1800 : options.warmup + options.seconds + 120;
    QTimer::singleShot(ms(deadline), [] { fail("no result in time"); });
    application.exec();
    fail("the event loop ended without a result");
}

}  // namespace tessovar::bench::windows
