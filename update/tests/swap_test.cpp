// The launcher's file swapped for a proven new build: the old build kept under its old-build
// name, and every failure leaving the launcher as it was.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "update/self_update.hpp"

namespace tessovar::update {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
namespace fs = std::filesystem;

struct SwapTest : ::testing::Test {
    TempDir dir;
    fs::path exe = dir / "tessovar-launcher";
    fs::path build = dir / "staging" / "launcher-x.part";
    void SetUp() override {
        write_text(exe, "old");
        write_text(build, "new");
    }
};

TEST_F(SwapTest, OldBuildNames) {
    EXPECT_EQ(old_launcher_path("/a/tessovar-launcher.exe"),
              fs::path("/a/tessovar-launcher.old.exe"));
    EXPECT_EQ(old_launcher_path("/a/tessovar-launcher"), fs::path("/a/tessovar-launcher.old"));
    EXPECT_EQ(old_launcher_path("/a/.launcher"), fs::path("/a/.launcher.old"));
    EXPECT_EQ(old_launcher_path("/a/x.tar.gz"), fs::path("/a/x.tar.old.gz"));
}

TEST_F(SwapTest, ALeftoverOldBuildIsReplaced) {
    write_text(dir / "tessovar-launcher.old", "leftover");
    ASSERT_TRUE(swap_launcher_executable(exe, build));
    EXPECT_EQ(read_text(exe), "new");
    EXPECT_EQ(read_text(dir / "tessovar-launcher.old"), "old");
    EXPECT_FALSE(fs::exists(build));
}

TEST_F(SwapTest, AFailedCopyRollsBack) {
    fs::remove(build);
    auto result = swap_launcher_executable(exe, build);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::Io);
    EXPECT_EQ(result.error().path, exe);
    EXPECT_EQ(read_text(exe), "old");
    EXPECT_FALSE(fs::exists(dir / "tessovar-launcher.old"));
}

TEST_F(SwapTest, AnOldBuildThatCannotGoStopsTheSwap) {
    write_text(dir / "tessovar-launcher.old" / "in-use", "x");
    auto result = swap_launcher_executable(exe, build);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().path, dir / "tessovar-launcher.old");
    EXPECT_EQ(read_text(exe), "old");
    EXPECT_TRUE(fs::exists(build));
}

TEST_F(SwapTest, ABuildLeftOnlyUnderItsOldNameIsPutBack) {
    // A swap stopped between moving the launcher aside and putting the new build in its place.
    fs::rename(exe, dir / "tessovar-launcher.old");
    EXPECT_FALSE(remove_leftover_launcher(exe));
    EXPECT_EQ(read_text(exe), "old");
    EXPECT_FALSE(fs::exists(dir / "tessovar-launcher.old"));
    // And a swap that finds it so puts it back before anything else.
    fs::rename(exe, dir / "tessovar-launcher.old");
    ASSERT_TRUE(swap_launcher_executable(exe, build));
    EXPECT_EQ(read_text(exe), "new");
    EXPECT_EQ(read_text(dir / "tessovar-launcher.old"), "old");
}

}  // namespace
}  // namespace tessovar::update
