/*
 * Restores a launcher file that an interrupted two-rename swap left only under its old-build name.
 * The cheap check on the paths runs first and without the lock, so a command with nothing to
 * restore never waits. Only then is the library's turn taken, and update::put_back_moved_aside
 * does the work and reports whether it moved anything. Each failure is logged and also returned as
 * printable text.
 */
#include "tools/tool/launcher_file.hpp"

#include <fmt/format.h>

#include "platform/files.hpp"
#include "tools/tool/library_turn.hpp"
#include "update/self_update.hpp"

namespace tessovar::tool {

namespace fs = std::filesystem;

std::expected<bool, std::string> put_launcher_back(const fs::path& root, const fs::path& exe,
                                                   std::string_view command,
                                                   std::chrono::seconds wait,
                                                   const library::ActivityLog& log) {
    std::error_code ignored;
    // Returns false without locking in three cases: exe is empty, anything already stands at exe,
    // or no old-build file stands beside it. symlink_status is used, so a dangling link at exe
    // also counts as present.
    if (exe.empty() || fs::exists(fs::symlink_status(exe, ignored)) ||
        !fs::exists(fs::symlink_status(update::old_launcher_path(exe), ignored))) {
        return false;
    }
    auto turn = take_library_turn_if_there(root, command, wait);
    if (!turn) {
        log.write(
            library::events::failed(library::events::putting_launcher_back(exe), turn.error()));
        return std::unexpected(std::move(turn.error()));
    }
    // Looked at again in the turn: the swap may have ended meanwhile.
    auto restored = update::put_back_moved_aside(exe);
    if (!restored) {
        std::string message =
            fmt::format("{}: {}", platform::path_text(update::old_launcher_path(exe)),
                        platform::error_text(restored.error()));
        log.write(library::events::failed(library::events::putting_launcher_back(exe), message));
        return std::unexpected(std::move(message));
    }
    // Only an actual restore is logged. False here means the swap finished while this call waited
    // for the turn.
    if (*restored) {
        log.write(library::events::launcher_put_back(exe));
    }
    return *restored;
}

}  // namespace tessovar::tool
