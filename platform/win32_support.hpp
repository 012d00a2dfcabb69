#pragma once

// What the Windows implementation files share: text conversion between UTF-8 and the
// wide-character API, the last error as an error value, long paths, and owned handles.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/files.hpp"

namespace tessovar::platform::win32 {

// Win32 error numbers (GetLastError, WSAGetLastError) with the system's own texts in the
// user's language, and the portable conditions (std::errc) they stand for, so that callers
// compare with std::errc on every platform.
const std::error_category& error_category();

inline std::error_code error_of(DWORD code) {
    return {static_cast<int>(code), error_category()};
}

inline std::error_code last_error() {
    return error_of(::GetLastError());
}

inline std::unexpected<std::error_code> fail() {
    return std::unexpected(last_error());
}

inline std::unexpected<std::error_code> fail_with(DWORD code) {
    return std::unexpected(error_of(code));
}

// UTF-8 to UTF-16; ill-formed bytes become U+FFFD.
std::wstring widen(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

// The form of `path` handed to the wide-character API: absolute, with "\" separators, and
// with the "\\?\" prefix once it is too long for the classic limit, so that deep library
// folders and long install folders work whatever the system's long-path setting says.
std::wstring api_path(const std::filesystem::path& path);

// A kernel handle, owned: closed when the object goes away.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (ok()) {
            ::CloseHandle(handle_);
        }
    }

    HANDLE get() const { return handle_; }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

inline HANDLE handle_of(const FileHandle& file) {
    return reinterpret_cast<HANDLE>(file.get());
}

inline FileHandle file_handle(HANDLE handle) {
    return FileHandle(handle == INVALID_HANDLE_VALUE ? -1
                                                     : reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace tessovar::platform::win32
