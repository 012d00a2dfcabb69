#include <gtest/gtest.h>

#include <thread>

#include "library/write_guard.hpp"

namespace tessovar::library {
namespace {

using namespace std::chrono_literals;

TEST(WriteGuard, WaitReturnsAtOnceWithoutGuards) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for_writes(3s));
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
    std::thread writer([&] {
        std::this_thread::sleep_for(50ms);
        second.reset();
        std::this_thread::sleep_for(50ms);
        guard.reset();
    });
    EXPECT_TRUE(wait_for_writes(10s));
    writer.join();
}

}  // namespace
}  // namespace tessovar::library
