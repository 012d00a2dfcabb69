#pragma once

#include <chrono>

namespace tessovar::library {

// Marks a critical write in progress for as long as it lives; the process waits for all of
// them (briefly) before it ends itself.
class WriteGuard {
public:
    WriteGuard();
    ~WriteGuard();
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
};

// True once no guard is held; false when `limit` ran out first. Checks every 10 ms.
bool wait_for_writes(std::chrono::milliseconds limit);

}  // namespace tessovar::library
