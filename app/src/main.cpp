// The launcher's entry point: choose the data folder, open the one window, run the event loop.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/src/drawing.hpp"
#include "app/src/exit.hpp"
#include "app/src/shell.hpp"
#include "app/src/widgets/fonts.hpp"
#include "core/command_line.hpp"
#include "core/home.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/signals.hpp"

int main(int argc, char** argv) {
    using namespace tessovar;
    // The system's own messages (a name that does not resolve, a full disk) come in the
    // player's language, as every other text does.
    std::setlocale(LC_ALL, "");
    // A termination request ends the launcher the way its close control does: in bounded time,
    // after the library's writes in progress, without waiting for jobs under way.
    platform::run_on_stop_signal([] { app::exit_after_writes(); });
    // The words in UTF-8 on every system: on Windows from the UTF-16 command line, never from
    // `argv` in the ANSI code page, which would garble a data folder named in Cyrillic.
    std::vector<std::string> args = platform::command_line_arguments(argc, argv);
    // Qt sees the program's name only: its own options ("-platform", "-reverse",
    // "-qwindowgeometry", ...) would otherwise stop or change the launcher, which ignores every
    // argument it does not know.
    static char fallback_name[] = "tessovar-launcher";
    int qt_argc = 1;
    char* qt_argv[] = {argc > 0 ? argv[0] : fallback_name, nullptr};
    app::answer_drawing_probe_if_asked(qt_argc, qt_argv);

    std::filesystem::path own_file = platform::executable_path().value_or(std::filesystem::path());
    // Asked of a child while this process starts up; the answer is read before the window opens.
    app::DrawingProbe drawing_probe = app::start_drawing_probe({.program = own_file});
    std::optional<std::string> root_option = core::root_option(args);
    core::Home home = core::resolve_home(own_file, root_option);
    bool just_installed = core::installed_flag(args);

    QGuiApplication application(qt_argc, qt_argv);
    QQmlApplicationEngine engine;
    // Fonts go first, before anything is laid out; without them the screen still opens.
    auto fonts = app::widgets::register_fonts(app::widgets::builtin_fonts());
    if (!fonts) {
        fmt::print(stderr, "шрифты не загрузились: {}\n", fonts.error().toStdString());
    }
    QGuiApplication::setFont(app::widgets::default_font());
    std::optional<std::filesystem::path> given_root;
    if (root_option) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(home.root, error);
        given_root = error ? home.root : absolute;
    }
    auto surroundings = app::launcher::Surroundings::of_this_process(own_file, given_root);
    // Before the window: how it is drawn depends on whether OpenGL runs on the processor.
    app::finish_drawing(std::move(drawing_probe));
    auto window = app::open_main_window(engine, home, just_installed, std::move(surroundings));
    if (!window) {
        fmt::print(stderr, "окно не открылось: {}\n", window.error().toStdString());
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    } else {
        (*window)->requestActivate();
    }
    application.exec();
    // However the event loop ended, the process ends as the close control ends it: the
    // launcher's jobs are not waited for, library writes under way are, briefly. Status 0.
    app::exit_after_writes();
}
