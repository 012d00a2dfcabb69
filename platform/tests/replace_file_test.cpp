#include <gtest/gtest.h>

#include "platform/replace_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::platform {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

TEST(ReplaceFile, PutsTheNewBytesInPlaceWithTheirMode) {
    TempDir dir;
    write_text(dir / "f", "old content, longer than the new");
    ASSERT_TRUE(replace_file(dir / "f", "new", dir / "f.tmp", fs::perms(0640)));
    EXPECT_EQ(read_text(dir / "f"), "new");
#ifndef _WIN32
    EXPECT_EQ(fs::status(dir / "f").permissions(), fs::perms(0640));
#endif
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"f"});

    ASSERT_TRUE(replace_file(dir / "g", "first", dir / "g.part"));
    EXPECT_EQ(read_text(dir / "g"), "first");
}

// Each failing step names its own path, keeps the old file and leaves no temporary behind.
TEST(ReplaceFile, AFailureNamesItsStepAndKeepsTheOldFile) {
    TempDir dir;
    write_text(dir / "f", "old");

    // The temporary cannot be created: its folder is a file.
    write_text(dir / "blocked", "x");
    auto unwritable = replace_file(dir / "f", "new", dir / "blocked" / "f.tmp");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().path, dir / "blocked" / "f.tmp");
#ifdef _WIN32
    // Windows reports a file in the middle of a path as a path that does not exist.
    EXPECT_EQ(unwritable.error().code, std::errc::no_such_file_or_directory);
#else
    EXPECT_EQ(unwritable.error().code, std::errc::not_a_directory);
#endif

    // The rename fails: a folder stands at the target.
    fs::create_directories(dir / "folder" / "inside");
    auto renamed = replace_file(dir / "folder", "new", dir / "folder.tmp");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().path, dir / "folder");
    EXPECT_FALSE(fs::exists(dir / "folder.tmp")) << "the temporary is removed";

    EXPECT_EQ(read_text(dir / "f"), "old");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"blocked", "f", "folder"}));
}

// A copy takes the source's bytes and mode; asked to, it may also be run where it may be read.
TEST(ReplaceFileWithCopy, CopiesBytesAndModeAndFailsLikeAWrite) {
    TempDir dir;
    write_text(dir / "source", "program");
    fs::permissions(dir / "source", fs::perms(0640));
    write_text(dir / "target", "old");

    ASSERT_TRUE(replace_file_with_copy(dir / "target", dir / "source", dir / "target.part", false));
    EXPECT_EQ(read_text(dir / "target"), "program");
#ifndef _WIN32
    EXPECT_EQ(fs::status(dir / "target").permissions(), fs::perms(0640));
#endif

    ASSERT_TRUE(replace_file_with_copy(dir / "run", dir / "source", dir / "run.part", true));
    EXPECT_EQ(read_text(dir / "run"), "program");
#ifndef _WIN32
    EXPECT_EQ(fs::status(dir / "run").permissions(), fs::perms(0750));
#endif

    // A missing source is the temporary's step: the target stays, nothing is left behind.
    auto missing = replace_file_with_copy(dir / "target", dir / "gone", dir / "target.part", true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().path, dir / "target.part");
    EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(read_text(dir / "target"), "program");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"run", "source", "target"}));
}

}  // namespace
}  // namespace tessovar::platform
