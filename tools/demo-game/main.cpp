// tessovar-demo-game: a stand-in game. It saves one world, shows which version runs and how
// often the world was played, and ends when its window is closed.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/environment.hpp"
#include "tools/demo-game/screen_texts.hpp"
#include "tools/demo-game/world.hpp"

namespace {

using namespace tessovar;

constexpr const char* kUsage =
    "usage: tessovar-demo-game [--quit-after MS]\n"
    "TESSOVAR_DEMO_QUIT_AFTER=MS does the same for a game started by the launcher, which passes\n"
    "no arguments.\n";

// The milliseconds after "--quit-after", so tests can run the window headless and have it end
// by itself. Other arguments are left alone: the launcher passes none, and a game should not
// refuse to start over something it does not know.
std::expected<int, std::string> milliseconds(const std::string& value) {
    int ms = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
    if (error != std::errc() || end != value.data() + value.size() || ms < 0) {
        return std::unexpected(fmt::format("--quit-after: not a number: {}", value));
    }
    return ms;
}

// The game started by the launcher gets no arguments, only the launcher's environment.
std::expected<std::optional<int>, std::string> quit_after_option(
    std::span<const std::string> args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != "--quit-after") {
            continue;
        }
        if (i + 1 == args.size()) {
            return std::unexpected("--quit-after needs a number of milliseconds");
        }
        return milliseconds(args[i + 1]);
    }
    if (auto value = platform::env("TESSOVAR_DEMO_QUIT_AFTER")) {
        return milliseconds(*value);
    }
    return std::nullopt;
}

std::expected<demo::World, demo::WorldError> save_world(const std::string& version_id) {
    auto saves = demo::saves_folder();
    if (!saves) {
        return std::unexpected(demo::WorldError{.kind = demo::WorldError::Kind::NoSavesFolder});
    }
    return demo::play_world(*saves, version_id);
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    auto quit_after = quit_after_option(args);
    if (!quit_after) {
        fmt::print(stderr, "tessovar-demo-game: {}\n{}", quit_after.error(), kUsage);
        return 2;
    }

    std::error_code code;
    std::filesystem::path here = std::filesystem::current_path(code);
    std::string version_id = code ? std::string() : demo::version_from_folder(here);
    demo::ScreenTexts texts = demo::screen_texts(version_id, save_world(version_id));
    if (!texts.saved) {
        // The window says it too; this line is for whoever reads the launcher's log.
        fmt::print(stderr, "{}\n", texts.status);
    }

    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{"versionText", q(texts.version)},
                                 {"worldText", q(texts.world)},
                                 {"playsText", q(texts.plays)},
                                 {"statusText", q(texts.status)},
                                 {"statusColour", q(texts.status_colour)}});
    engine.load(QUrl(QStringLiteral("qrc:/Tessovar/DemoGame/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        fmt::print(stderr, "tessovar-demo-game: the window could not be created\n");
        return 1;
    }
    if (*quit_after) {
        QTimer::singleShot(**quit_after, &application, &QCoreApplication::quit);
    }
    return application.exec();
}
