/*
 * Tests the file helpers the library relies on. `list_dir` returns full paths sorted by UTF-8 byte
 * order, and an error that names the folder. The two removers succeed when nothing is there and
 * refuse an entry of the wrong kind. They never delete anything a symbolic link points at.
 */
#include <gtest/gtest.h>

#include <functional>

#include "library/file_ops.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

TEST(FileOps, ListDirSortsByNameBytes) {
    TempDir dir;
#ifdef _WIN32
    // Windows names differ by more than letter case.
    const char* upper = "C";
#else
    const char* upper = "B";
#endif
    // Byte order puts uppercase ASCII before lowercase and a prefix before its longer form (`a`
    // before `a.json`). Cyrillic, whose UTF-8 lead bytes are above any ASCII byte, sorts after
    // `z`.
    for (const char* name : {"b", upper, "a.json", "a", "я", "z"}) {
        write_text(dir.path() / platform::utf8_path(name), "");
    }
    auto entries = list_dir(dir.path());
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const auto& entry : *entries) {
        names.push_back(platform::utf8_text(entry.filename()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{upper, "a", "a.json", "b", "z", "я"}));
    // Entries are full paths inside the listed folder, not bare names.
    EXPECT_EQ((*entries)[0], dir / upper) << "full paths";
}

TEST(FileOps, ListDirOfAMissingFolderNamesIt) {
    TempDir dir;
    auto entries = list_dir(dir / "none");
    ASSERT_FALSE(entries);
    // The error carries the missing path and `no_such_file_or_directory`, so callers can report
    // which folder was absent.
    EXPECT_EQ(
        entries.error(),
        LibraryError::io(dir / "none", std::make_error_code(std::errc::no_such_file_or_directory)));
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
    // A folder with content cannot be removed as a file; the failure names that folder.
    EXPECT_EQ(result.error().path, dir / "tree");
}

TEST(FileOps, RemovalsTakeNoMoreThanAskedAndNeverFollowLinks) {
    // Each case lays out `dir/victim` (and what it may point at in `dir/outside`), removes it
    // one way, and tells whether that succeeds; `dir/outside` must stay whole in every case.
    struct Case {
        std::string name;
        std::function<void(const fs::path& victim, const fs::path& outside)> lay_out;
        bool as_tree;
        // When false, the call must fail and leave the victim in place.
        bool removed;  // success, and the victim is gone
    };
    // A link to a folder is refused by the tree remover but removed, as the link alone, by the
    // file remover. A link inside a tree is removed without following it.
    const Case cases[] = {
        {"a tree holding a link to a folder elsewhere",
         [](const fs::path& victim, const fs::path& outside) {
             write_text(victim / "a" / "b", "x");
             fs::create_directory_symlink(outside, victim / "a" / "linked");
             fs::create_symlink(outside / "keep", victim / "file-link");
         },
         true, true},
        {"a link to a folder, removed as a tree",
         [](const fs::path& victim, const fs::path& outside) {
             fs::create_directory_symlink(outside, victim);
         },
         true, false},
        {"a plain file, removed as a tree",
         [](const fs::path& victim, const fs::path&) { write_text(victim, "x"); }, true, false},
        {"an empty folder, removed as a file",
         [](const fs::path& victim, const fs::path&) { fs::create_directories(victim); }, false,
         false},
        {"a link to a file, removed as a file",
         [](const fs::path& victim, const fs::path& outside) {
             fs::create_symlink(outside / "keep", victim);
         },
         false, true},
        {"a link to a folder, removed as a file",
         [](const fs::path& victim, const fs::path& outside) {
             fs::create_directory_symlink(outside, victim);
         },
         false, true},
    };
    // Cases that need a symbolic link where none can be made (Wine; Windows outside developer
    // mode) are named at the end.
    std::string without_links;
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir / "outside" / "keep", "precious");
        const auto outside = testing::snapshot_tree(dir / "outside");
        // Making a link may throw. Only "not supported" and "not permitted" skip a case; any other
        // error is rethrown and fails the test.
        try {
            c.lay_out(dir / "victim", dir / "outside");
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::function_not_supported &&
                error.code() != std::errc::operation_not_permitted) {
                throw;
            }
            without_links += "\n" + c.name + ": " + error.code().message();
            continue;
        }
        auto result = c.as_tree ? remove_tree_if_exists(dir / "victim")
                                : remove_file_if_exists(dir / "victim");
        EXPECT_EQ(result.has_value(), c.removed) << c.name;
        EXPECT_EQ(entry_exists(dir / "victim"), !c.removed) << c.name;
        if (!result) {
            EXPECT_EQ(result.error().path, dir / "victim") << c.name;
        }
        // The snapshot of `outside` proves nothing behind a link was deleted, whether the removal
        // succeeded or not.
        EXPECT_EQ(testing::snapshot_tree(dir / "outside"), outside) << c.name;
    }
    // The skip is reported only after every case that could run has been checked, so their results
    // still count.
    if (!without_links.empty()) {
        GTEST_SKIP() << "no symbolic link can be made here for:" << without_links;
    }
}

}  // namespace
}  // namespace tessovar::library
