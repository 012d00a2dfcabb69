#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/files.hpp"

namespace tessovar::platform {

// An exclusive advisory lock on a file, held for as long as the object lives (and no longer
// than the process: the system drops it when the process ends, however it ends). Every other
// holder is refused meanwhile, another process or another opening in this one. Programs the
// holder starts do not inherit it.
class FileLock {
public:
    // Takes the lock, creating the file when it is missing (an existing file that may only be
    // read serves as well); nothing when someone holds it.
    [[nodiscard]] static std::expected<std::optional<FileLock>, std::error_code> try_take(
        const std::filesystem::path& path);

private:
    explicit FileLock(FileHandle file) : file_(std::move(file)) {}
    FileHandle file_;
};

}  // namespace tessovar::platform
