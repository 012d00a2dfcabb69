// Swaps a launcher build in, as the launcher does, and stops itself (SIGSTOP) at one chosen
// step so that the test can kill it there with SIGKILL.
//   launcher_swap_helper EXE NEW_BUILD [STEP]
// STEP is the number of a SwapStep; without it the swap runs through. Exit status 0 on
// success, 1 with the error on standard error.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/self_update.hpp"

namespace {

int stop_at = -1;

void stop_here(tessovar::update::SwapStep step) {
    if (static_cast<int>(step) == stop_at) {
        ::raise(SIGSTOP);
    }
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
    auto swapped = tessovar::update::swap_launcher_executable(argv[1], argv[2], stop_here);
    if (!swapped) {
        std::fprintf(stderr, "%s\n", swapped.error().message().c_str());
        return 1;
    }
    return 0;
}
