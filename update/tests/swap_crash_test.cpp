// Kills a real process in the middle of the launcher swap, at every step of it, and checks
// that the launcher's path still holds a whole build that starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process.hpp"
#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/self_update.hpp"

namespace tessovar::update {
namespace {

namespace fs = std::filesystem;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;

// A start script that says which build it is only on its last line, after a long comment: a
// file cut anywhere says nothing.
std::string build_script(const std::string& name) {
    return "#!/bin/sh\n# " + std::string(1 << 20, name[0]) + "\necho " + name + "\n";
}

// What the file at `exe` prints when started ("" when it does not start or is cut).
std::string started(const fs::path& exe) {
    auto output = platform::run_and_capture(exe.string(), {});
    return output && output->status == 0 ? output->out : std::string();
}

// The helper swapping `args`' launcher build in; it stops itself at the step it is given.
tessovar::testing::Child start_helper(const std::vector<std::string>& args) {
    return tessovar::testing::Child({.program = TESSOVAR_SWAP_HELPER, .args = args});
}

void kill_and_reap(tessovar::testing::Child& helper) {
    EXPECT_EQ(helper.kill().signal, SIGKILL);
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

struct SwapKill : ::testing::Test {
    TempDir dir;
    fs::path exe = dir / "bin" / "tessovar-launcher";
    fs::path build = dir / "lib" / "staging" / "launcher-x.part";

    void SetUp() override {
        write_text(exe, build_script("old"));
        ::chmod(exe.c_str(), 0750);
        write_text(build, build_script("new"));
        ::chmod(build.c_str(), 0644);
    }

    // After a kill: a whole build at the launcher's path, and the next start and swap mend
    // whatever the kill left.
    void expect_recovers() {
        std::string now = started(exe);
        EXPECT_TRUE(now == "old\n" || now == "new\n") << "the launcher says «" << now << "»";
        remove_leftover_launcher(exe);
        EXPECT_FALSE(fs::exists(staged_launcher_path(exe)));
        if (fs::exists(build)) {
            ASSERT_TRUE(swap_launcher_executable(exe, build));
        }
        EXPECT_EQ(started(exe), "new\n");
        EXPECT_EQ(mode_of(exe), 0750);
    }
};

TEST_F(SwapKill, AKillAtAnyStepLeavesAWholeLauncher) {
    for (int step = static_cast<int>(SwapStep::OldRemoved);
         step <= static_cast<int>(SwapStep::Done); ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        SetUp();
        auto helper = start_helper({exe.string(), build.string(), std::to_string(step)});
        ASSERT_TRUE(helper.wait_stopped());
        kill_and_reap(helper);
        expect_recovers();
    }
}

TEST_F(SwapKill, AKillWhileTheNewBuildIsWrittenLeavesTheOldOne) {
    // The new build comes through a pipe, so the swap is caught half way through writing it.
    fs::remove(build);
    ASSERT_EQ(::mkfifo(build.c_str(), 0644), 0);
    auto helper = start_helper({exe.string(), build.string()});
    int pipe = ::open(build.c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    std::string content = build_script("new");
    // The write returns once the helper has taken all but a pipe's buffer of it.
    ASSERT_EQ(::write(pipe, content.data(), content.size() / 2),
              static_cast<ssize_t>(content.size() / 2));
    kill_and_reap(helper);
    ::close(pipe);
    EXPECT_EQ(started(exe), "old\n");
    fs::remove(build);
    write_text(build, content);
    expect_recovers();
}

TEST_F(SwapKill, ASwapKeepsTheLauncherPermissions) {
    auto helper = start_helper({exe.string(), build.string()});
    ASSERT_EQ(helper.wait().status, 0);
    EXPECT_EQ(started(exe), "new\n");
    EXPECT_EQ(mode_of(exe), 0750);
    EXPECT_EQ(started(old_launcher_path(exe)), "old\n");
    EXPECT_FALSE(fs::exists(build));
}

}  // namespace
}  // namespace tessovar::update
