#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "library/activity_log.hpp"
#include "tools/tool/args.hpp"
#include "update/download.hpp"
#include "update/manifest.hpp"

namespace tessovar::tool {

// The launcher.log of the library a command names with --root, where it writes what it did,
// as the launcher does; with --verbose the same lines go to standard error too.
library::ActivityLog activity_log(const Args& args);

// A path as the log shows it: absolute, since the log is read far from the folder the command
// ran in; as given when the working folder is unknown.
std::filesystem::path logged_path(const std::filesystem::path& path);

// A check of `feed`: what it found, or its failure.
void log_check(const library::ActivityLog& log, const std::string& feed,
               const std::expected<update::UpdateCheck, std::string>& result);

// One installation run: its bytes and retries, how it ended (a launcher build that failed after
// the game build was installed is its failure), then the game version and the launcher build
// it put in place.
void log_download(const library::ActivityLog& log, const update::UpdateCheck& check,
                  const update::Progress& progress,
                  const std::expected<update::InstallResult, std::string>& result);

}  // namespace tessovar::tool
