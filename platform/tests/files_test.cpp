/*
 * Checks the file operations shared by every platform: a rename that replaces its target, a synced
 * write read back byte for byte, appending, syncing a folder, a folder's allocation unit and an
 * exchange of two folders. Each test works in a fresh TempDir and builds its paths under it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::platform {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

TEST(Files, RenameReplacesTheTarget) {
    TempDir dir;
    write_text(dir / "a", "new");
    write_text(dir / "b", "old");
    ASSERT_TRUE(rename_replace(dir / "a", dir / "b"));
    EXPECT_EQ(read_text(dir / "b"), "new");
    EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST(Files, ReadAndSyncedWriteRoundTrip) {
    TempDir dir;
    std::string big(300000, 'x');
    // A NUL byte in the middle checks that content is handled by its size, not as a C string.
    big[123456] = '\0';
    ASSERT_TRUE(write_file_synced(dir / "f", big));
    auto back = read_file(dir / "f");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, big);
    ASSERT_TRUE(write_file_synced(dir / "f", "short"));
    // The file holds 300000 bytes and then 5, so the second write must cut it to 5 rather than
    // overwrite only its start.
    EXPECT_EQ(*read_file(dir / "f"), "short") << "an existing file is truncated";
    EXPECT_FALSE(read_file(dir / "missing"));
}

TEST(Files, AppendCreatesTheFileAndAddsAtItsEnd) {
    TempDir dir;
    ASSERT_TRUE(append_file(dir / "log", "one\n"));
    ASSERT_TRUE(append_file(dir / "log", "two\n"));
    EXPECT_EQ(read_text(dir / "log"), "one\ntwo\n");
    EXPECT_FALSE(append_file(dir / "missing" / "log", "x\n")) << "the folder is never made";
}

TEST(Files, SyncsAFolderButNotAFileOrNothing) {
    TempDir dir;
    write_text(dir / "f", "x");
    EXPECT_TRUE(sync_folder(dir.path()));
    EXPECT_FALSE(sync_folder(dir / "f")) << "a file is not a folder";
    EXPECT_FALSE(sync_folder(dir / "missing"));
}

// Every file takes whole units of its file system: a power of two, a sector or more, the same
// for every folder of one disk.
TEST(Files, AllocationUnitOfAFolder) {
    TempDir dir;
    fs::create_directories(dir / "deep" / "folder");
    auto unit = allocation_unit(dir / "deep" / "folder");
    ASSERT_TRUE(unit) << unit.error().message();
    EXPECT_GE(*unit, 512u);
    // x & (x - 1) clears the lowest set bit, so it is 0 only for a power of two: 4096 & 4095 is 0,
    // but 1536 & 1535 is 1024.
    EXPECT_EQ(*unit & (*unit - 1), 0u) << *unit;
    // The parent folder is on the same disk, so it must give the same unit.
    EXPECT_EQ(allocation_unit(dir.path()), unit);
}

TEST(Files, ExchangeSwapsTwoFoldersInOneStep) {
    TempDir dir;
    write_text(dir / "a" / "mark", "a");
    write_text(dir / "b" / "mark", "b");
    auto swapped = exchange(dir / "a", dir / "b");
    // Any of these three codes is taken to mean the file system lacks the operation, and the test
    // is skipped.
    if (!swapped && (swapped.error() == std::errc::not_supported ||
                     swapped.error() == std::errc::invalid_argument ||
                     swapped.error() == std::errc::function_not_supported)) {
        GTEST_SKIP() << "no exchange on this file system";
    }
    ASSERT_TRUE(swapped) << error_text(swapped.error());
    EXPECT_EQ(read_text(dir / "a" / "mark"), "b");
    EXPECT_EQ(read_text(dir / "b" / "mark"), "a");
    // A failed exchange must leave a as it was, still holding b's mark.
    EXPECT_FALSE(exchange(dir / "a", dir / "missing")) << "both must exist";
    EXPECT_EQ(read_text(dir / "a" / "mark"), "b");
}

}  // namespace
}  // namespace tessovar::platform
