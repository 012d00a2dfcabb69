// The library's lock between real processes and between threads of one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "library/library_lock.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using namespace std::chrono_literals;
using tessovar::testing::TempDir;
namespace fs = std::filesystem;

// A child process holding the library's lock until it is killed.
class Holder {
public:
    explicit Holder(const fs::path& root) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            auto lock = lock_library(root, 0ms);
            char answer = lock ? 'y' : 'n';
            (void)::write(ready[1], &answer, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char answer = 0;
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        ::close(ready[0]);
    }
    ~Holder() { kill(); }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

TEST(LibraryLock, AnotherProcessWaitsItsTurnAndGivesUpWithAClearLine) {
    TempDir dir;
    fs::path root = dir / "lib";
    Holder holder(root);
    int told = 0;
    auto refused = lock_library(root, 100ms, [&] { ++told; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), root.string() + ": библиотека занята другим процессом");
    EXPECT_EQ(told, 1);

    // The system drops the lock of a process that was killed: no stale lock to clear by hand.
    holder.kill();
    EXPECT_TRUE(lock_library(root, 0ms));
}

TEST(LibraryLock, TheHoldingThreadTakesItAgainAnotherThreadWaits) {
    TempDir dir;
    auto outer = lock_library(dir.path(), 0ms);
    ASSERT_TRUE(outer);
    {
        auto inner = lock_library(dir.path(), 0ms);
        ASSERT_TRUE(inner);
    }
    // Still held after the inner one went.
    bool other_got_it = true;
    std::thread([&] { other_got_it = lock_library(dir.path(), 0ms).has_value(); }).join();
    EXPECT_FALSE(other_got_it);

    // A moved lock is still the one lock.
    std::optional<LibraryLock> moved(std::move(*outer));
    std::thread([&] { other_got_it = lock_library(dir.path(), 0ms).has_value(); }).join();
    EXPECT_FALSE(other_got_it);
    moved.reset();
    std::thread([&] { other_got_it = lock_library(dir.path(), 0ms).has_value(); }).join();
    EXPECT_TRUE(other_got_it);
}

TEST(LibraryLock, StartedProgramsDoNotInheritIt) {
    TempDir dir;
    fs::path root = dir / "lib";
    pid_t sleeper = -1;
    {
        auto lock = lock_library(root, 0ms);
        ASSERT_TRUE(lock);
        // The pipe closes in the child when it starts the program.
        int started[2];
        ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
        sleeper = ::fork();
        if (sleeper == 0) {
            ::execl("/bin/sleep", "sleep", "600", nullptr);
            ::_exit(127);
        }
        ::close(started[1]);
        char byte = 0;
        EXPECT_EQ(::read(started[0], &byte, 1), 0);
        ::close(started[0]);
    }
    // A game started during a launch must not keep the library locked for its whole run.
    EXPECT_TRUE(lock_library(root, 0ms));
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
}

}  // namespace
}  // namespace tessovar::library
