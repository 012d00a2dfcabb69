#pragma once

// Clean stops for long-running commands.
namespace tessovar::platform {

// From now on an interrupt or termination request (SIGINT and SIGTERM; Ctrl+C and console
// close on Windows) sets a flag instead of ending the process, and wakes blocking receives.
void catch_stop_signals();

// Whether such a request arrived since catch_stop_signals.
bool stop_requested();

}  // namespace tessovar::platform
