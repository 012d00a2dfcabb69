// POSIX stop signals: SIGINT and SIGTERM set a flag instead of ending the process.
#include <csignal>

#include "platform/signals.hpp"

namespace tessovar::platform {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

void note_stop_signal(int) {
    stop_signal = 1;
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking receive returns EINTR at once instead of waiting out its
    // time-out.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() {
    return stop_signal != 0;
}

}  // namespace tessovar::platform
