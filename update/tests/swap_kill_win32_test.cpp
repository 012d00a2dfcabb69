// Kills a real process in the middle of the launcher swap on Windows, at every step of it, and
// checks that the launcher's path still holds a whole build. There the running file is moved
// aside first and the new one renamed into its place, so the order differs from POSIX systems.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.hpp"
#include "tests/support/child.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/self_update.hpp"

namespace tessovar::update {
namespace {

namespace fs = std::filesystem;
using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;

// A build that says which it is only at its end: a file cut anywhere is neither.
std::string build_of(const std::string& name) {
    return std::string(1 << 20, name[0]) + name;
}

TEST(SwapKillWindows, AKillAtAnyStepLeavesAWholeLauncher) {
    for (int step = static_cast<int>(SwapStep::OldRemoved);
         step <= static_cast<int>(SwapStep::Done); ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        TempDir dir;
        const fs::path exe = dir / "bin" / "tessovar-launcher.exe";
        const fs::path build = dir / "lib" / "staging" / "launcher-x.part";
        write_text(exe, build_of("old"));
        write_text(build, build_of("new"));
        fs::path marker = exe;
        marker += ".stopped";

        tessovar::testing::Child helper(
            {.program = TESSOVAR_SWAP_HELPER,
             .args = {platform::utf8_text(exe), platform::utf8_text(build), std::to_string(step)}});
        ASSERT_TRUE(tessovar::testing::eventually([&] { return fs::exists(marker); }));
        helper.kill();

        if (!fs::exists(exe)) {
            // Stopped between the two renames: the whole old build waits under its old name,
            // and the tool's update --exe and repair, the launcher's start and the next swap
            // put it back.
            EXPECT_EQ(read_text(old_launcher_path(exe)), build_of("old"));
        } else {
            std::string now = read_text(exe);
            EXPECT_TRUE(now == build_of("old") || now == build_of("new"))
                << "the launcher's file holds " << now.size() << " bytes of neither build";
        }
        // The next start and the next swap mend whatever the kill left.
        remove_leftover_launcher(exe);
        EXPECT_FALSE(fs::exists(staged_launcher_path(exe)));
        if (fs::exists(build)) {
            ASSERT_TRUE(swap_launcher_executable(exe, build));
        }
        EXPECT_EQ(read_text(exe), build_of("new"));
    }
}

}  // namespace
}  // namespace tessovar::update
