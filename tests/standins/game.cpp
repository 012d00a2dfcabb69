// A stand-in game for the Windows launch tests. The tests append "\nMARKER:" and a file's
// path to this program's bytes (Windows ignores what follows the image); started, it writes
// its working folder and a line feed to that file, whole (through NAME.tmp and a rename), and
// ends.
#include <windows.h>

#include <string>

#include "platform/win32_support.hpp"

namespace {

using tessovar::platform::win32::narrow;
using tessovar::platform::win32::widen;

std::string own_bytes() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    std::string bytes;
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        bytes.append(buffer, n);
    }
    ::CloseHandle(file);
    return bytes;
}

}  // namespace

int main() {
    std::string bytes = own_bytes();
    std::size_t at = bytes.rfind("\nMARKER:");
    if (at == std::string::npos) {
        return 2;
    }
    std::wstring marker = widen(bytes.substr(at + 8));
    std::wstring temporary = marker + L".tmp";
    std::wstring folder(32768, L'\0');
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    std::string text = narrow(folder) + "\n";
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
    return ::MoveFileExW(temporary.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
