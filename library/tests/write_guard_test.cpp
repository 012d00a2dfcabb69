/*
 * Tests wait_for_writes. It returns true at once while no WriteGuard is alive, returns false after
 * the timeout while one stays held, and returns true only after the last live guard is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "library/write_guard.hpp"

namespace tessovar::library {
namespace {

using namespace std::chrono_literals;

TEST(WriteGuard, WaitReturnsAtOnceWithoutGuards) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for_writes(3s));
    // With no guards the wait must not sleep out its 3-second limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(WriteGuard, WaitGivesUpWhenAGuardIsNeverReleased) {
    WriteGuard held;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait_for_writes(200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST(WriteGuard, WaitEndsWhenTheLastGuardGoes) {
    auto guard = std::make_unique<WriteGuard>();
    auto second = std::make_unique<WriteGuard>();
    // Set before each release: a wait that ended early finds them unset.
    std::atomic<bool> second_going = false;
    std::atomic<bool> last_going = false;
    // The thread drops the second guard, then the first, 50 ms apart. Each flag is set just before
    // its guard goes, so a wait that ended after only the first release finds last_going still
    // false.
    std::thread writer([&] {
        std::this_thread::sleep_for(50ms);
        second_going = true;
        second.reset();
        std::this_thread::sleep_for(50ms);
        last_going = true;
        guard.reset();
    });
    EXPECT_TRUE(wait_for_writes(10s));
    EXPECT_TRUE(second_going);
    EXPECT_TRUE(last_going) << "the wait ended while a guard was held";
    // The thread must be joined before the std::thread is destroyed, or std::terminate is called.
    writer.join();
}

}  // namespace
}  // namespace tessovar::library
