#include "app/src/exit.hpp"

#include "library/write_guard.hpp"
#include "platform/process.hpp"

namespace tessovar::app {

void exit_after_writes() {
    // The exit happens whether or not the writes finished: a stuck write must not keep a
    // closed launcher alive.
    library::wait_for_writes(std::chrono::seconds(3));
    platform::exit_process(0);
}

}  // namespace tessovar::app
