// Windows stop requests: Ctrl+C, Ctrl+Break and closing the console set a flag.
#include <atomic>
#include <functional>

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

// The stop a program asked for; set once, before the handler can run.
std::function<void()>& stopper() {
    static std::function<void()> stop;
    return stop;
}

BOOL WINAPI run_stop(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            // Windows runs the handler on a thread of its own.
            stopper()();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void run_on_stop_signal(std::function<void()> stop) {
    stopper() = std::move(stop);
    ::SetConsoleCtrlHandler(run_stop, TRUE);
}

void catch_stop_signals() {
    ::SetConsoleCtrlHandler(note_stop, TRUE);
}

bool stop_requested() {
    return stop_signal;
}

}  // namespace tessovar::platform
