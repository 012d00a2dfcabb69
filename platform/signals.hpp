#pragma once

#include <functional>

// Clean stops for long-running commands.
namespace tessovar::platform {

// From now on an interrupt or termination request (SIGINT and SIGTERM; Ctrl+C and console
// close on Windows) sets a flag instead of ending the process, and wakes blocking receives.
void catch_stop_signals();

// Whether such a request arrived since catch_stop_signals.
bool stop_requested();

// For a program that ends itself its own way: from now on the first interrupt or termination
// request (SIGINT and SIGTERM; Ctrl+C, Ctrl+Break and console close on Windows) runs `stop` on
// a thread of its own, whatever the other threads are doing; the signal only wakes that
// thread. `stop` is expected to end the process.
void run_on_stop_signal(std::function<void()> stop);

}  // namespace tessovar::platform
