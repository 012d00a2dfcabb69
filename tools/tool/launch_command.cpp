/*
 * Runs the launch command: starts a library version the way the launcher's play button does, and
 * reports any world backup and whether the launch could be remembered. The work runs in one
 * immediately invoked lambda: locate the library without creating it, take its turn if it exists,
 * then call library::launch. The outcome is written to the log before anything is printed. It is
 * then shown as text, or as a JSON object whose backup and remember_error fields are null when
 * absent.
 */
#include <fmt/format.h>

#include <cstdio>

#include "library/json_text.hpp"
#include "library/launch.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"
#include "tools/tool/activity.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"
#include "tools/tool/library_turn.hpp"

namespace tessovar::tool {

namespace {

constexpr const char* kLaunchUsage =
    "использование: tessovar-tool launch --root LIBRARY --id ID [--json] [--lock-wait SECONDS]\n"
    "         [--verbose]\n"
    "Запускает версию ID, как кнопка «ИГРАТЬ» лаунчера; если до того играли в более новую\n"
    "версию, сначала делает резервную копию миров. Пока библиотеку пишет другой процесс, ждёт\n"
    "своей очереди до --lock-wait секунд (по умолчанию 15). Запуск и резервную копию\n"
    "дописывает в журнал LIBRARY/launcher.log; --verbose печатает те же строки и в поток\n"
    "ошибок.\n";

json::Json text_or_null(const std::optional<std::string>& text) {
    return text ? json::Json(*text) : json::Json(nullptr);
}

}  // namespace

int launch_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--json", "--help", "--verbose"});
    if (args && args->flag("--help")) {
        fmt::print("{}", kLaunchUsage);
        return 0;
    }
    // --root and --id are required and nothing positional is accepted; --json and --verbose are
    // flags and need not be listed.
    if (!args || !args->only({"--root", "--id", "--lock-wait"}) || !args->value("--root") ||
        !args->value("--id") || !args->positional().empty()) {
        fmt::print(stderr, "{}", kLaunchUsage);
        return 2;
    }
    // An invalid --lock-wait is treated as a command-line error here: the message plus the usage,
    // with status 2.
    auto wait = lock_wait(*args);
    if (!wait) {
        fmt::print(stderr, "tessovar-tool launch: {}\n{}", wait.error(), kLaunchUsage);
        return 2;
    }
    bool as_json = args->flag("--json");
    // Copied out before the lambda so the log lines below can name the version whatever the
    // outcome.
    const std::string id = *args->value("--id");
    auto report = [&]() -> std::expected<library::LaunchReport, std::string> {
        // No library is created for a start that fails; a start writes only what exists
        // already (and its line in the log).
        auto library = library::Library::at(platform::utf8_path(*args->value("--root")));
        if (!library) {
            return std::unexpected(library.error().message());
        }
        // The launch writes the library (a backup, what was played) and takes its lock for
        // that; taken here first, the wait is said and bounded like every writer's, and the
        // launch's own taking is then free. A missing library gets no lock file: the launch
        // says what is missing.
        TESSOVAR_TRY_ASSIGN(const auto turn,
                            take_library_turn_if_there(library->root, "launch", *wait));
        // The turn stays in scope through the launch, so library::launch runs while this process
        // holds the library.
        auto launched = library::launch(*library, id);
        if (!launched) {
            return std::unexpected(launched.error().message());
        }
        return *launched;
    }();
    // The log is written for both outcomes before the result is printed.
    const library::ActivityLog log = activity_log(*args);
    if (!report) {
        log.write(library::events::failed(library::events::launch(id), report.error()));
    } else {
        log.write(library::events::launched(id, *report));
        // A launch can succeed even though remembering it failed; that goes to the log as a
        // separate line, and the status stays 0.
        if (report->remember_error) {
            log.write(
                library::events::launch_not_remembered(id, report->remember_error->message()));
        }
    }

    if (!report) {
        if (as_json) {
            print_json_error(report.error());
        } else {
            fmt::print(stderr, "{}\n", report.error());
        }
        return 1;
    }
    // Turned into text once, so the JSON and text forms show the same path.
    std::optional<std::string> backup;
    if (report->backup) {
        backup = platform::path_text(*report->backup);
    }
    std::optional<std::string> remember_error;
    if (report->remember_error) {
        remember_error = report->remember_error->message();
    }
    // Both fields are always present; e.g. a plain launch prints
    // {"backup":null,"remember_error":null}.
    if (as_json) {
        json::Json out = json::Json::object();
        out["backup"] = text_or_null(backup);
        out["remember_error"] = text_or_null(remember_error);
        fmt::print("{}\n", out.dump(-1, ' ', false, json::Json::error_handler_t::replace));
        return 0;
    }
    fmt::print("запущена версия {}\n", id);
    if (backup) {
        fmt::print("миры скопированы в {}\n", *backup);
    }
    if (remember_error) {
        fmt::print("запуск не запомнен: {}\n", *remember_error);
    }
    return 0;
}

}  // namespace tessovar::tool
