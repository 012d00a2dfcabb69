#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/src/exit.hpp"
#include "library/write_guard.hpp"

namespace tessovar::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs exit_after_writes in a child whose write guard is released after `release` (never when
// negative); returns the child's exit status and how long it lived.
std::pair<int, Clock::duration> exit_with_guard_held(std::chrono::milliseconds release) {
    auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        auto* guard = new library::WriteGuard();
        if (release >= 0ms) {
            std::thread([guard, release] {
                std::this_thread::sleep_for(release);
                delete guard;
            }).detach();
        }
        exit_after_writes();
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Clock::now() - start};
}

TEST(ExitAfterWrites, WaitsForAWriteThatEnds) {
    auto [status, lived] = exit_with_guard_held(300ms);
    EXPECT_EQ(status, 0);
    EXPECT_GE(lived, 300ms);
    EXPECT_LT(lived, 2900ms);
}

TEST(ExitAfterWrites, GivesUpOnAStuckWriteAfterThreeSeconds) {
    auto [status, lived] = exit_with_guard_held(-1ms);
    EXPECT_EQ(status, 0);
    EXPECT_GE(lived, 3s);
}

}  // namespace
}  // namespace tessovar::app
