// POSIX advisory file locks (flock: one lock per open file, released with it).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.hpp"

namespace tessovar::platform {

std::expected<std::optional<FileLock>, std::error_code> FileLock::try_take(
    const std::filesystem::path& path) {
    FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!file.ok() && (errno == EACCES || errno == EROFS)) {
        int refused = errno;
        file = FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.ok()) {
            // Missing and not to be made: the first refusal is what tells.
            return std::unexpected(std::error_code(refused, std::system_category()));
        }
    }
    if (!file.ok()) {
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
    while (::flock(static_cast<int>(file.get()), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::optional<FileLock>();
        }
        if (errno != EINTR) {
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
    }
    return std::optional<FileLock>(FileLock(std::move(file)));
}

}  // namespace tessovar::platform
