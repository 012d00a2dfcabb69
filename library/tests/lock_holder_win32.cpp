// A program the Windows lock tests start: it takes the library's lock at ROOT, writes "y" (or
// "n" when it could not) to the file READY, whole, and then holds the lock until it is ended.
//   library_test_lock_holder ROOT READY
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <filesystem>

#include "library/library_lock.hpp"

int main() {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (count != 3) {
        return 2;
    }
    auto lock = tessovar::library::lock_library(std::filesystem::path(args[1]),
                                                std::chrono::milliseconds(0));
    std::wstring ready = args[2];
    std::wstring temporary = ready + L".tmp";
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, lock ? "y" : "n", 1, &written, nullptr);
    ::CloseHandle(file);
    ::MoveFileExW(temporary.c_str(), ready.c_str(), MOVEFILE_REPLACE_EXISTING);
    ::Sleep(INFINITE);
    return 0;
}
