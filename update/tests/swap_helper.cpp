// Swaps a launcher build in, as the launcher does, and stops at one chosen step so that the
// test can kill it there: on POSIX systems it stops itself (SIGSTOP); on Windows, which has no
// such signal, it writes EXE.stopped and waits for ever.
//   launcher_swap_helper EXE NEW_BUILD [STEP]
// STEP is the number of a SwapStep; without it the swap runs through. Exit status 0 on
// success, 1 with the error on standard error.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.hpp"
#include "update/self_update.hpp"

namespace {

int stop_at = -1;
std::filesystem::path exe;

void stop_here(tessovar::update::SwapStep step) {
    if (static_cast<int>(step) != stop_at) {
        return;
    }
#ifdef _WIN32
    std::filesystem::path marker = exe;
    marker += ".stopped";
    (void)tessovar::platform::write_file_synced(marker, "stopped");
    ::Sleep(INFINITE);
#else
    ::raise(SIGSTOP);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: launcher_swap_helper EXE NEW_BUILD [STEP]\n", stderr);
        return 2;
    }
    if (argc == 4) {
        stop_at = std::atoi(argv[3]);
    }
    exe = tessovar::platform::utf8_path(argv[1]);
    auto swapped = tessovar::update::swap_launcher_executable(
        exe, tessovar::platform::utf8_path(argv[2]), stop_here);
    if (!swapped) {
        std::fprintf(stderr, "%s\n", swapped.error().message().c_str());
        return 1;
    }
    return 0;
}
