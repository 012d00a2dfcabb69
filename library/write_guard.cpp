/*
 * Each WriteGuard raises one process-wide atomic count while it lives, and wait_for_writes polls
 * that count every 10 ms until it reads zero or the limit passes.
 */
#include "library/write_guard.hpp"

#include <atomic>
#include <thread>

namespace tessovar::library {
namespace {

// The one process-wide count of critical writes in progress.
std::atomic<long> writes_in_progress{0};

}  // namespace

WriteGuard::WriteGuard() {
    writes_in_progress.fetch_add(1);
}

WriteGuard::~WriteGuard() {
    writes_in_progress.fetch_sub(1);
}

bool wait_for_writes(std::chrono::milliseconds limit) {
    auto start = std::chrono::steady_clock::now();
    while (writes_in_progress.load() != 0) {
        // With a zero limit this still returns true when the count is already zero.
        if (std::chrono::steady_clock::now() - start >= limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace tessovar::library
