// The library's lock between real processes and between threads of one.
#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/process.hpp"
#include "tests/support/standins.hpp"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <optional>
#include <thread>

#include "library/library_lock.hpp"
#include "platform/files.hpp"
#include "tests/support/child.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using namespace std::chrono_literals;
using tessovar::testing::TempDir;
namespace fs = std::filesystem;

#ifdef _WIN32
// Another process holding the library's lock until it is ended (the program built beside the
// tests, library_test_lock_holder).
class Holder {
public:
    explicit Holder(const fs::path& root)
        : process_({.program =
                        platform::executable_path()->parent_path() / "library_test_lock_holder.exe",
                    .args = {platform::utf8_text(root), platform::utf8_text(ready(root))}}) {
        EXPECT_EQ(tessovar::testing::text_when_written(ready(root)), "y");
    }
    void kill() { process_.kill(); }

private:
    static fs::path ready(const fs::path& root) { return root.parent_path() / "holding"; }

    tessovar::testing::Child process_;
};
#else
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
#endif

TEST(LibraryLock, AnotherProcessWaitsItsTurnAndGivesUpWithAClearLine) {
    TempDir dir;
    fs::path root = dir / "lib";
    Holder holder(root);
    int told = 0;
    auto refused = lock_library(root, 100ms, [&] { ++told; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              platform::path_text(root) + ": библиотека занята другим процессом");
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

#ifdef _WIN32
TEST(LibraryLock, StartedProgramsDoNotInheritIt) {
    TempDir dir;
    fs::path root = dir / "lib";
    const fs::path started = dir / "started.json";
    const fs::path release = dir / "release";
    tessovar::testing::ScopedEnv no_failure("STANDIN_FAIL", std::nullopt);
    std::optional<tessovar::testing::Child> program;
    {
        auto lock = lock_library(root, 0ms);
        ASSERT_TRUE(lock);
        // A program that keeps running until it is released: the stand-in PowerShell.
        program.emplace(tessovar::testing::ChildStart{
            .program = tessovar::testing::standin_program("powershell"),
            .environment = {{"STANDIN_RECORD", platform::utf8_text(started)},
                            {"STANDIN_HOLD", platform::utf8_text(release)}}});
        ASSERT_FALSE(tessovar::testing::text_when_written(started).empty());
    }
    // A game started during a launch must not keep the library locked for its whole run.
    EXPECT_TRUE(lock_library(root, 0ms));
    tessovar::testing::write_text(release, "");
    EXPECT_EQ(program->wait().status, 0);
}
#else
TEST(LibraryLock, StartedProgramsDoNotInheritIt) {
    TempDir dir;
    fs::path root = dir / "lib";
    std::optional<tessovar::testing::Child> sleeper;
    {
        auto lock = lock_library(root, 0ms);
        ASSERT_TRUE(lock);
        // The child is there once its program has started.
        sleeper.emplace(tessovar::testing::ChildStart{.program = "/bin/sleep", .args = {"600"}});
    }
    // A game started during a launch must not keep the library locked for its whole run.
    EXPECT_TRUE(lock_library(root, 0ms));
}
#endif

}  // namespace
}  // namespace tessovar::library
