#include "tools/tool/activity.hpp"

#include <system_error>

#include "platform/files.hpp"

namespace tessovar::tool {

namespace events = library::events;

library::ActivityLog activity_log(const Args& args) {
    auto root = args.value("--root");
    if (!root) {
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
    if (!result) {
        log.write(events::failed(events::check(feed), result.error()));
        return;
    }
    std::optional<std::string_view> launcher;
    if (result->launcher_update) {
        launcher = result->launcher_update->version;
    }
    log.write(events::check_found(feed, {.version = result->manifest.version,
                                         .version_available = result->version_available,
                                         .update_required = result->update_required,
                                         .launcher_version = launcher}));
}

std::string download_subject(const update::UpdateCheck& check) {
    std::optional<std::string_view> version;
    if (check.version_available) {
        version = check.manifest.version;
    }
    std::optional<std::string_view> launcher;
    if (check.launcher_update) {
        launcher = check.launcher_update->version;
    }
    return events::download(version, launcher);
}

void log_download(const library::ActivityLog& log, const update::UpdateCheck& check,
                  const update::Progress& progress,
                  const std::expected<update::InstallResult, std::string>& result) {
    std::optional<std::string_view> failure;
    if (!result) {
        failure = result.error();
    }
    log.write(events::download_done(download_subject(check), progress.received.load(),
                                    progress.retries.load(), failure));
    if (result && result->version) {
        log.write(events::version_installed(*result->version));
    }
    if (result && result->launcher_version) {
        log.write(events::launcher_updated(*result->launcher_version));
    }
}

}  // namespace tessovar::tool
