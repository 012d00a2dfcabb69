/*
 * Runs the check command: asks the update feed what a launcher using the given library would
 * receive, and prints the answer as text or as one JSON object. The option set is validated by
 * feed_args_complete, shared with the update command. The fetch, the opening of the library and
 * the log entry all happen inside check_feed, so this file only formats the resulting UpdateCheck.
 * Status is 0 for an answered check, 1 for a failed one and 2 for a bad command line.
 */
#include <fmt/format.h>

#include <cstdio>

#include "library/library.hpp"
#include "platform/files.hpp"
#include "tools/tool/activity.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"
#include "tools/tool/feed_args.hpp"
#include "update/updater.hpp"

namespace tessovar::tool {

namespace {

constexpr const char* kCheckUsage =
    "использование: tessovar-tool check --feed URL [--channel C] --root LIBRARY [--keys FILE]\n"
    "         [--ca FILE] [--exe PATH] [--json] [--verbose]\n"
    "Спрашивает сервер обновлений, что получил бы лаунчер с этой библиотекой. --keys называет\n"
    "текст ключей выпусков (по умолчанию вшитые ключи), --ca файл сертификатов, которым\n"
    "верить вместо системных, --exe файл лаунчера, который заменила бы новая сборка лаунчера.\n"
    "Итог проверки дописывается в журнал LIBRARY/launcher.log; --verbose печатает те же\n"
    "строки и в поток ошибок.\n";

// launcher_update is an object with the version and the encoded file record, or JSON null when the
// feed offers no new launcher.
json::Json check_json(const update::UpdateCheck& check) {
    json::Json out = json::Json::object();
    out["version"] = check.manifest.version;
    out["version_available"] = check.version_available;
    out["update_required"] = check.update_required;
    out["release_line"] = update::release_line(check);
    out["launcher_update"] =
        check.launcher_update ? json::Json{{"version", check.launcher_update->version},
                                           {"file", library::JsonRecord<library::FileRef>::encode(
                                                        check.launcher_update->file)}}
                              : json::Json(nullptr);
    return out;
}

}  // namespace

int check_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--json", "--help", "--verbose"});
    if (args && args->flag("--help")) {
        fmt::print("{}", kCheckUsage);
        return 0;
    }
    // Unknown options, a missing --feed or --root, or any positional value all give the usage on
    // standard error with status 2.
    if (!args || !feed_args_complete(*args)) {
        fmt::print(stderr, "{}", kCheckUsage);
        return 2;
    }
    bool as_json = args->flag("--json");
    // The log is built before the check, so check_feed can record the outcome whichever way it
    // ends.
    auto result = check_feed(*args, activity_log(*args));
    if (!result) {
        // With --json a failure still goes to standard output as {"error": ...}, so a script reads
        // one line either way; status is 1 in both forms.
        if (as_json) {
            print_json_error(result.error());
        } else {
            fmt::print(stderr, "{}\n", result.error());
        }
        return 1;
    }
    const update::UpdateCheck& check = result->check;
    if (as_json) {
        fmt::print("{}\n",
                   check_json(check).dump(-1, ' ', false, json::Json::error_handler_t::replace));
        return 0;
    }
    fmt::print("версия {}: {}{}\n", check.manifest.version,
               check.version_available ? "доступна" : "нового нет",
               check.update_required ? ", обязательна" : "");
    // The release line is printed only when it has text.
    if (std::string line = update::release_line(check); !line.empty()) {
        fmt::print("{}\n", line);
    }
    if (check.launcher_update) {
        fmt::print("лаунчер {} ({})\n", check.launcher_update->version,
                   check.launcher_update->file.path);
    }
    return 0;
}

}  // namespace tessovar::tool
