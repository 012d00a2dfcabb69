#pragma once

#include <expected>
#include <filesystem>

#include "library/library.hpp"
#include "update/error.hpp"
#include "update/manifest.hpp"
#include "update/updater.hpp"

namespace tessovar::update {

struct Progress;

// Where the running launcher's file is moved aside: NAME.old or STEM.old.EXT.
std::filesystem::path old_launcher_path(const std::filesystem::path& exe);

// Where a launcher build is received in the library at `root`: staging/launcher-SHA256.part.
std::filesystem::path staged_launcher_build(const std::filesystem::path& root,
                                            const LauncherBuild& build);

// Fetches and proves a launcher build over `client` in the staging folder, then swaps it in
// for `exe`.
[[nodiscard]] std::expected<void, UpdateError> download_launcher(
    const Updater& updater, const HttpClient& client, const library::Library& library,
    const LauncherBuild& build, const std::filesystem::path& exe, Progress& progress);

// Where the new build is written before it is renamed over the launcher: NAME.part beside it.
std::filesystem::path staged_launcher_path(const std::filesystem::path& exe);

// Where a running launcher cannot be replaced in one step (Windows), the swap moves it aside
// first: a swap stopped right then leaves no launcher at `exe` and the only one under its
// old-build name. This puts it back; true when it did.
[[nodiscard]] std::expected<bool, std::error_code> put_back_moved_aside(
    const std::filesystem::path& exe);

// The points the swap passes, in order. OldKept is passed once the old build also has its
// old-build name.
enum class SwapStep { OldRemoved, Written, OldKept, Renamed, FolderSynced, Done };
using SwapObserver = void (*)(SwapStep);

// Writes the new build beside the running executable, flushed and with the executable's
// permissions, then renames it into place, keeping the old build under its old-build name. At
// every moment the executable's path holds one whole build, old or new (where the system lets
// a running file be renamed over); a failure leaves the old build in place. `observe`, when
// given, is called at each step (tests stop the process there).
[[nodiscard]] std::expected<void, UpdateError> swap_launcher_executable(
    const std::filesystem::path& exe, const std::filesystem::path& new_build,
    SwapObserver observe = nullptr);

// Deletes the file an earlier swap moved aside, and a new build an interrupted swap left half
// written; every failure is ignored. Says whether a file moved aside was there: this start
// then follows a self-update.
bool remove_leftover_launcher(const std::filesystem::path& exe);

// remove_leftover_launcher for a launcher starting on the library at `root`, in that library's
// turn, taken without waiting. While another process holds it, that process may be swapping a
// build in for `exe`, between its renames: nothing is touched then (nor when the turn cannot
// be had at all), and what an earlier swap left waits for the next start or the next swap,
// which clear it in their own turn. Says whether a build moved aside was there.
bool remove_leftover_launcher_in_turn(const std::filesystem::path& root,
                                      const std::filesystem::path& exe);

}  // namespace tessovar::update
