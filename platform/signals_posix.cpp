// POSIX stop signals: SIGINT and SIGTERM set a flag instead of ending the process.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/signals.hpp"

namespace tessovar::platform {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

void note_stop_signal(int) {
    stop_signal = 1;
}

// The write end of the pipe that wakes the stopping thread; written from the signal handler.
volatile std::sig_atomic_t wake_fd = -1;

void wake_stopper(int) {
    int saved = errno;
    const char byte = 's';
    (void)::write(wake_fd, &byte, 1);
    errno = saved;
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

void run_on_stop_signal(std::function<void()> stop) {
    int fds[2];
    // The write end never blocks the handler: one byte waiting is enough to wake the thread.
    if (::pipe2(fds, O_CLOEXEC) != 0 || ::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) {
        return;
    }
    wake_fd = fds[1];
    std::thread([read_fd = fds[0], stop = std::move(stop)] {
        char byte = 0;
        ssize_t got = 0;
        do {
            got = ::read(read_fd, &byte, 1);
        } while (got < 0 && errno == EINTR);
        stop();
    }).detach();
    struct sigaction action {};
    action.sa_handler = wake_stopper;
    sigemptyset(&action.sa_mask);
    // Other threads' calls go on undisturbed.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() {
    return stop_signal != 0;
}

}  // namespace tessovar::platform
