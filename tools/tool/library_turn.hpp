#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "library/library_lock.hpp"
#include "tools/tool/args.hpp"

namespace tessovar::tool {

// How long a command waits for another process's turn on the library: --lock-wait SECONDS,
// kLibraryLockWait when absent; the error names the option.
[[nodiscard]] std::expected<std::chrono::seconds, std::string> lock_wait(const Args& args);

// The library's lock for a command that writes it. When another process holds it, says so on
// standard error and waits up to `wait`; the error is the message to print when the wait ran
// out.
[[nodiscard]] std::expected<library::LibraryLock, std::string> take_library_turn(
    const std::filesystem::path& root, std::string_view command, std::chrono::seconds wait);

// The same for a command that writes only a library that is there already: no turn is taken,
// and no lock file made, when `root` is no folder, so that the command can say what is missing.
[[nodiscard]] std::expected<std::optional<library::LibraryLock>, std::string>
take_library_turn_if_there(const std::filesystem::path& root, std::string_view command,
                           std::chrono::seconds wait);

}  // namespace tessovar::tool
