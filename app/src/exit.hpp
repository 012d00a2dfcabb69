#pragma once

namespace tessovar::app {

// Ends the launcher's process with status 0, after waiting (at most 3 s, looking every 10 ms)
// for critical library writes to finish.
[[noreturn]] void exit_after_writes();

}  // namespace tessovar::app
