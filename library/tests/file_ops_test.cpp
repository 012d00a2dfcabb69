#include <gtest/gtest.h>

#include "library/file_ops.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

TEST(FileOps, ListDirSortsByNameBytes) {
    TempDir dir;
    for (const char* name : {"b", "B", "a.json", "a", "я", "z"}) {
        write_text(dir / name, "");
    }
    auto entries = list_dir(dir.path());
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const auto& entry : *entries) {
        names.push_back(entry.filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "a.json", "b", "z", "я"}));
    EXPECT_EQ((*entries)[0], dir / "B") << "full paths";
}

TEST(FileOps, ListDirOfAMissingFolderNamesIt) {
    TempDir dir;
    auto entries = list_dir(dir / "none");
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error(), LibraryError::io(dir / "none", std::make_error_code(
                                                                 std::errc::no_such_file_or_directory)));
}

TEST(FileOps, RemovingWhatIsAbsentSucceeds) {
    TempDir dir;
    EXPECT_TRUE(remove_tree_if_exists(dir / "none"));
    EXPECT_TRUE(remove_file_if_exists(dir / "none"));
    write_text(dir / "tree" / "a" / "b", "x");
    EXPECT_TRUE(remove_tree_if_exists(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    write_text(dir / "file", "x");
    EXPECT_TRUE(remove_file_if_exists(dir / "file"));
    EXPECT_FALSE(fs::exists(dir / "file"));
}

TEST(FileOps, RemovingAFolderAsAFileFails) {
    TempDir dir;
    write_text(dir / "tree" / "a", "x");
    auto result = remove_file_if_exists(dir / "tree");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().path, dir / "tree");
}

}  // namespace
}  // namespace tessovar::library
