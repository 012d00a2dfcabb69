#pragma once

#include <cerrno>
#include <expected>
#include <system_error>

#include "platform/files.hpp"

// What the POSIX implementation files share: the last system call's failure as an error value,
// and an owned file's descriptor for the system calls.
namespace tessovar::platform::posix {

inline std::error_code last_error() {
    return {errno, std::system_category()};
}

inline std::unexpected<std::error_code> fail() {
    return std::unexpected(last_error());
}

inline int descriptor(const FileHandle& file) {
    return static_cast<int>(file.get());
}

}  // namespace tessovar::platform::posix
