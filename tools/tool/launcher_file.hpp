#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "library/activity_log.hpp"

namespace tessovar::tool {

// Puts the launcher file `exe` back where a swap stopped between its two renames left the build
// only under its old-build name (Windows moves the running file aside first), before a command
// works on it. A swap runs in the library's turn: the turn of the library at `root` is taken
// for it (when that library is there), and only when there is something to put back. Says
// whether it put the file back, and logs it; the error is the message to print.
[[nodiscard]] std::expected<bool, std::string> put_launcher_back(const std::filesystem::path& root,
                                                                 const std::filesystem::path& exe,
                                                                 std::string_view command,
                                                                 std::chrono::seconds wait,
                                                                 const library::ActivityLog& log);

}  // namespace tessovar::tool
