// Windows stop requests: Ctrl+C, Ctrl+Break and closing the console set a flag.
#include <atomic>

#include "platform/signals.hpp"
#include "platform/win32_support.hpp"

namespace tessovar::platform {
namespace {

std::atomic<bool> stop_signal{false};

BOOL WINAPI note_stop(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            stop_signal = true;
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void catch_stop_signals() {
    ::SetConsoleCtrlHandler(note_stop, TRUE);
}

bool stop_requested() {
    return stop_signal;
}

}  // namespace tessovar::platform
