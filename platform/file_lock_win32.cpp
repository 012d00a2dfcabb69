// Windows file locks (LockFileEx: one lock per open handle, released with it).
#include "platform/file_lock.hpp"
#include "platform/win32_support.hpp"

namespace tessovar::platform {

std::expected<std::optional<FileLock>, std::error_code> FileLock::try_take(
    const std::filesystem::path& path) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    std::wstring name = win32::api_path(path);
    // Handles are made non-inheritable by default, so started programs never hold the lock.
    HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD refused = ::GetLastError();
        if (refused != ERROR_ACCESS_DENIED && refused != ERROR_WRITE_PROTECT) {
            return win32::fail_with(refused);
        }
        handle = ::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Missing and not to be made: the first refusal is what tells.
            return win32::fail_with(refused);
        }
    }
    FileHandle file = win32::file_handle(handle);
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &whole)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            return std::optional<FileLock>();
        }
        return win32::fail_with(error);
    }
    return std::optional<FileLock>(FileLock(std::move(file)));
}

}  // namespace tessovar::platform
