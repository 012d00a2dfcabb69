// The work the Windows crash tests kill at random moments, in a process of its own (Windows has
// no fork). Each command creates the file READY just before it starts working.
//   library_test_crash_worker install ROOT RECORD READY   installs the version RECORD holds
//   library_test_crash_worker backup SAVES BACKUPS ROUND READY   backs the worlds up for ever
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <string>

#include "library/install.hpp"
#include "library/json_io.hpp"
#include "library/records.hpp"
#include "library/worlds.hpp"

namespace {

namespace fs = std::filesystem;

void announce(const fs::path& ready) {
    HANDLE file = ::CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ::CloseHandle(file);
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::wstring command = count > 1 ? args[1] : L"";
    if (command == L"install" && count == 5) {
        auto version = tessovar::library::read_json<tessovar::library::Version>(args[3]);
        if (!version) {
            return 2;
        }
        announce(args[4]);
        return tessovar::library::install_version(args[2], *version) ? 0 : 1;
    }
    if (command == L"backup" && count == 6) {
        announce(args[5]);
        std::string round = fs::path(args[4]).string();
        for (int i = 0;; ++i) {
            (void)tessovar::library::backup_worlds(args[2], args[3],
                                                   round + "-" + std::to_string(i), 3);
        }
    }
    return 2;
}
