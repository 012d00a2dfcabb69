// Windows environment: variables through the wide-character API, and the per-user folders.
#include "platform/environment.hpp"
#include "platform/win32_support.hpp"

namespace tessovar::platform {

std::optional<std::string> env(std::string_view name) {
    std::wstring wide_name = win32::widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                               static_cast<DWORD>(value.size()));
        if (size == 0) {
            // Zero is both "not set" and "set to nothing"; only the error tells them apart.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (size < value.size()) {
            value.resize(size);
            return win32::narrow(value);
        }
        value.assign(size, L'\0');  // too small: `size` counts the terminator
    }
}

std::optional<std::filesystem::path> roaming_data_dir() {
    if (auto value = env("APPDATA")) {
        return utf8_path(*value);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> local_data_dir() {
    if (auto value = env("LOCALAPPDATA")) {
        return utf8_path(*value);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> xdg_data_dir() {
    return std::nullopt;
}

}  // namespace tessovar::platform
