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

// Fetches and proves a launcher build over `client` in the staging folder, then swaps it in
// for `exe`.
std::expected<void, UpdateError> download_launcher(const Updater& updater, const HttpClient& client,
                                                   const library::Library& library,
                                                   const LauncherBuild& build,
                                                   const std::filesystem::path& exe,
                                                   Progress& progress);

// Moves the running executable aside and copies the new build into its place; a failed copy
// is rolled back.
std::expected<void, UpdateError> swap_launcher_executable(const std::filesystem::path& exe,
                                                          const std::filesystem::path& new_build);

// Deletes the file an earlier swap moved aside; every failure is ignored.
void remove_leftover_launcher(const std::filesystem::path& exe);

}  // namespace tessovar::update
