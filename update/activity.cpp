/*
 * Builds the update lines written to the activity log from an UpdateCheck or InstallResult,
 * passing the offered versions to library::events as optional views into the check or result.
 */
#include "update/activity.hpp"

#include <optional>

namespace tessovar::update {

namespace events = library::events;

// The launcher version is passed only when the check offers a launcher build; otherwise it stays
// empty.
std::string check_event(std::string_view feed, const UpdateCheck& check) {
    std::optional<std::string_view> launcher;
    if (check.launcher_update) {
        launcher = check.launcher_update->version;
    }
    return events::check_found(feed, {.version = check.manifest.version,
                                      .version_available = check.version_available,
                                      .update_required = check.update_required,
                                      .launcher_version = launcher});
}

// The game version is named only when a new one is available, and the launcher only when offered
// and with_launcher; without --exe, for instance, only the game is named.
std::string download_subject(const UpdateCheck& check, bool with_launcher) {
    std::optional<std::string_view> version;
    if (check.version_available) {
        version = check.manifest.version;
    }
    std::optional<std::string_view> launcher;
    if (check.launcher_update && with_launcher) {
        launcher = check.launcher_update->version;
    }
    return events::download(version, launcher);
}

// Writes one line per item put in place, game before launcher, and nothing when the result holds
// neither.
void log_installed(const library::ActivityLog& log, const InstallResult& result) {
    if (result.version) {
        log.write(events::version_installed(*result.version));
    }
    if (result.launcher_version) {
        log.write(events::launcher_updated(*result.launcher_version));
    }
}

}  // namespace tessovar::update
