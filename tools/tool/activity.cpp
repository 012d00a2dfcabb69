/*
 * Connects the tool's commands to the library's activity log. activity_log opens the log under
 * --root, and the two log_ helpers turn the outcome of an update check or an installation run into
 * log events. log_download writes the download event first and, only when the run succeeded, the
 * versions it installed after it.
 */
#include "tools/tool/activity.hpp"

#include <system_error>

#include "platform/files.hpp"
#include "update/activity.hpp"

namespace tessovar::tool {

namespace events = library::events;

library::ActivityLog activity_log(const Args& args) {
    auto root = args.value("--root");
    if (!root) {
        // Without --root an ActivityLog is still built, on an empty path, so callers get one
        // either way, and --verbose is still honoured.
        return library::ActivityLog(std::filesystem::path(), args.flag("--verbose"));
    }
    return library::ActivityLog::in(platform::utf8_path(*root), args.flag("--verbose"));
}

std::filesystem::path logged_path(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

void log_check(const library::ActivityLog& log, const std::string& feed,
               const std::expected<update::UpdateCheck, std::string>& result) {
    log.write(result ? update::check_event(feed, *result)
                     : events::failed(events::check(feed), result.error()));
}

void log_download(const library::ActivityLog& log, const update::UpdateCheck& check,
                  const update::Progress& progress,
                  const std::expected<update::InstallResult, std::string>& result) {
    std::optional<std::string> failure;
    if (!result) {
        failure = result.error();
    } else if (result->launcher_failure) {
        failure = result->launcher_failure->message();
    }
    log.write(events::download_done(update::download_subject(check, true), progress.received.load(),
                                    progress.retries.load(), failure));
    if (result) {
        update::log_installed(log, *result);
    }
}

}  // namespace tessovar::tool
