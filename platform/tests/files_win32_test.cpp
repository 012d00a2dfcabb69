// Windows cases of the files layer: system texts, the read-only attribute, hard links counted
// by the system, long paths and names outside the ANSI code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/files.hpp"
#include "platform/folder.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::platform {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// Reads the attribute bits straight from the system, so the tests see FILE_ATTRIBUTE_READONLY
// itself.
DWORD attributes_of(const fs::path& path) {
    return ::GetFileAttributesW(path.c_str());
}

// std::filesystem::hard_link_count answers 1 on some Windows file systems; ask the system.
DWORD links_of(const fs::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS lets the call open folders as well as files. FILE_READ_ATTRIBUTES
    // with full sharing lets it open alongside any other handles.
    HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    // 0 stands for a count that could not be read, since an existing file always has at least one
    // link.
    return known ? info.nNumberOfLinks : 0;
}

TEST(FilesWindows, AFailureCarriesTheSystemsOwnText) {
    TempDir dir;
    auto result = rename_replace(dir / "missing", dir / "b");
    ASSERT_FALSE(result);
    // The Windows error still compares equal to the portable no_such_file_or_directory condition.
    EXPECT_EQ(result.error(), std::errc::no_such_file_or_directory);
    std::string text = error_text(result.error());
    EXPECT_FALSE(text.empty());
    // System messages usually end in a period and a line break, and both must be gone.
    EXPECT_NE(text.back(), '\n') << "the text goes inside a sentence";
    EXPECT_NE(text.back(), '.');
    // Matching the text for ERROR_FILE_NOT_FOUND in the same category shows that the message is
    // the system's own for that code.
    EXPECT_EQ(text, error_text(std::error_code(ERROR_FILE_NOT_FOUND, result.error().category())));
}

TEST(FilesWindows, HardLinkSharesTheContent) {
    TempDir dir;
    write_text(dir / "object", "bytes");
    ASSERT_TRUE(hard_link(dir / "object", dir / "link"));
    EXPECT_EQ(links_of(dir / "object"), 2u);
    EXPECT_EQ(read_text(dir / "link"), "bytes");
    auto again = hard_link(dir / "object", dir / "link");
    ASSERT_FALSE(again) << "an existing name is not replaced";
    // The failure is reported as file_exists, not as a generic error.
    EXPECT_EQ(again.error(), std::errc::file_exists);
}

TEST(FilesWindows, ReadOnlyIsTheAttribute) {
    TempDir dir;
    write_text(dir / "f", "x");
    ASSERT_TRUE(make_read_only(dir / "f", true));
    EXPECT_NE(attributes_of(dir / "f") & FILE_ATTRIBUTE_READONLY, 0u);
    // A sealed file is still replaced by a rename and removed, as on POSIX systems.
    write_text(dir / "g", "new");
    ASSERT_TRUE(rename_replace(dir / "g", dir / "f"));
    EXPECT_EQ(read_text(dir / "f"), "new");
    // The rename put an unsealed file in place, so f is sealed again here and remove_file must
    // cope with the attribute.
    ASSERT_TRUE(make_read_only(dir / "f", false));
    EXPECT_TRUE(remove_file(dir / "f")) << "read-only files can still be removed";
    EXPECT_FALSE(fs::exists(dir / "f"));
    fs::create_directories(dir / "folder");
    EXPECT_FALSE(remove_file(dir / "folder")) << "never a folder, even an empty one";
    EXPECT_TRUE(fs::exists(dir / "folder"));
    EXPECT_TRUE(make_executable(dir / "folder"));
    EXPECT_FALSE(make_executable(dir / "missing"));
}

// A runtime file is a hard link to a sealed object: removing it, alone or with its whole
// folder, must leave the object sealed.
TEST(FilesWindows, RemovingALinkKeepsTheObjectSealed) {
    TempDir dir;
    write_text(dir / "object", "bytes");
    ASSERT_TRUE(make_read_only(dir / "object", false));
    fs::create_directories(dir / "runtime" / "bin");
    ASSERT_TRUE(hard_link(dir / "object", dir / "runtime" / "bin" / "game"));
    // The object now has three names: itself, bin/game and data.
    ASSERT_TRUE(hard_link(dir / "object", dir / "runtime" / "data"));
    // Hard links share one file record and so one set of attributes, so removing a name must not
    // clear read-only on that record.
    ASSERT_TRUE(remove_file(dir / "runtime" / "data"));
    EXPECT_FALSE(fs::exists(dir / "runtime" / "data"));
    EXPECT_NE(attributes_of(dir / "object") & FILE_ATTRIBUTE_READONLY, 0u);
    // remove_tree takes bin/game along with the folder, which leaves the object's own name as its
    // only link.
    ASSERT_TRUE(remove_tree(dir / "runtime"));
    EXPECT_FALSE(fs::exists(dir / "runtime"));
    EXPECT_NE(attributes_of(dir / "object") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(read_text(dir / "object"), "bytes");
    EXPECT_EQ(links_of(dir / "object"), 1u);
}

TEST(FilesWindows, CopiesKeepContentAndTheReadOnlyAttribute) {
    TempDir dir;
    std::string content(1 << 20, 'a');
    content += "tail";
    write_text(dir / "from", content);
    ASSERT_TRUE(make_read_only(dir / "from", false));
    write_text(dir / "to", "longer old content that must go away entirely");
    ASSERT_TRUE(platform::copy_file(dir / "from", dir / "to"));
    EXPECT_EQ(read_text(dir / "to"), content);
    // The copy takes the read-only attribute from the source, though the old target did not have
    // it.
    EXPECT_NE(attributes_of(dir / "to") & FILE_ATTRIBUTE_READONLY, 0u);
    ASSERT_TRUE(copy_new_file(dir / "from", dir / "new"));
    EXPECT_EQ(read_text(dir / "new"), content);
    // copy_new_file keeps the attribute too.
    EXPECT_NE(attributes_of(dir / "new") & FILE_ATTRIBUTE_READONLY, 0u);
    write_text(dir / "victim", "precious");
    auto copied = copy_new_file(dir / "from", dir / "victim");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), std::errc::file_exists);
    EXPECT_EQ(read_text(dir / "victim"), "precious");
    EXPECT_FALSE(platform::copy_file(dir / "missing", dir / "x"));
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// A launcher folder deeper than the classic 260-character limit works end to end.
TEST(FilesWindows, LongPathsWork) {
    TempDir dir;
    fs::path deep = dir.path();
    for (int i = 0; i < 8; ++i) {
        // Eight parts of 40 letters ('a' repeated, then 'b' and so on) add 328 characters with
        // their separators.
        deep /= std::string(40, static_cast<char>('a' + i));
    }
    ASSERT_GT(deep.native().size(), 300u);
    auto folder = Folder::create(deep.parent_path());
    // Folder::create makes one level only, so a folder whose parent is missing fails.
    ASSERT_FALSE(folder) << "its parent does not exist yet";
    fs::path made = dir.path();
    // Makes each of the eight levels in turn, starting just below the temporary folder.
    for (const auto& part : deep.lexically_relative(dir.path())) {
        made /= part;
        ASSERT_TRUE(Folder::create(made)) << made.string();
    }
    // Every call from here on goes through the long path: writing, reading, linking, renaming and
    // syncing a file and a folder.
    ASSERT_TRUE(write_file_synced(deep / "record.json", "{}"));
    EXPECT_EQ(read_file(deep / "record.json"), "{}");
    ASSERT_TRUE(hard_link(deep / "record.json", deep / "linked"));
    ASSERT_TRUE(rename_replace(deep / "linked", deep / "renamed"));
    ASSERT_TRUE(sync_file(deep / "renamed"));
    ASSERT_TRUE(sync_folder(deep));
    auto listed = Folder::open(deep);
    ASSERT_TRUE(listed);
    auto entries = listed->entries();
    ASSERT_TRUE(entries) << error_text(entries.error());
    // renamed is a hard link to record.json, and both are listed as plain files.
    EXPECT_EQ(entries, (std::vector<FolderEntry>{{"record.json", EntryKind::File},
                                                 {"renamed", EntryKind::File}}));
    EXPECT_TRUE(remove_file(deep / "renamed"));
    // After the linked name is removed, the original still reads back under a 10-byte limit.
    EXPECT_EQ(read_regular_file(deep / "record.json", 10), "{}");
}

TEST(FilesWindows, NamesOutsideTheCodePage) {
    TempDir dir;
    // utf8_path takes UTF-8 text, so Cyrillic names reach the system as UTF-16 rather than through
    // the ANSI code page.
    fs::path world = dir.path() / utf8_path("Мир у костра");
    ASSERT_TRUE(Folder::create(world));
    ASSERT_TRUE(write_file_synced(world / utf8_path("мир.dat"), "x"));
    auto listed = Folder::open(world);
    ASSERT_TRUE(listed);
    // Listed names come back as UTF-8 text.
    EXPECT_EQ(listed->entries(), (std::vector<FolderEntry>{{"мир.dat", EntryKind::File}}));
    // path_text gives UTF-8 text with Windows separators, turning forward slashes into
    // backslashes.
    EXPECT_EQ(path_text(utf8_path("C:/Игры/мир")), "C:\\Игры\\мир");
    // What UTF-8 and UTF-16 cannot say to each other becomes U+FFFD instead of an exception.
    EXPECT_EQ(utf8_text(fs::path(std::wstring{L'a', static_cast<wchar_t>(0xDC00)})), "a\uFFFD");
    // 0xFF can never appear in UTF-8, so it becomes U+FFFD on the way to UTF-16.
    EXPECT_EQ(utf8_path("a\xFF").native(), L"a\uFFFD");
}

TEST(FilesWindows, PathTextIsNative) {
    EXPECT_EQ(path_text(fs::path("a") / "b"), "a\\b");
}

TEST(FilesWindows, ReadingARegularFileRefusesAFolder) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    auto read = read_regular_file(dir / "folder", 100);
    ASSERT_FALSE(read);
    // A folder is refused with is_a_directory rather than read.
    EXPECT_EQ(read.error(), std::errc::is_a_directory);
    write_text(dir / "big", std::string(101, 'x'));
    // 101 bytes is one over the 100-byte limit, which fails with file_too_large.
    EXPECT_EQ(read_regular_file(dir / "big", 100).error(), std::errc::file_too_large);
}

TEST(FilesWindows, ANewPrivateFileIsNeverOverwritten) {
    TempDir dir;
    ASSERT_TRUE(write_new_private_file(dir / "secret", "seed"));
    EXPECT_EQ(read_text(dir / "secret"), "seed");
    auto again = write_new_private_file(dir / "secret", "other");
    ASSERT_FALSE(again);
    // A second write to the same name fails with file_exists and leaves the first content in
    // place.
    EXPECT_EQ(again.error(), std::errc::file_exists);
    EXPECT_EQ(read_text(dir / "secret"), "seed");
}

}  // namespace
}  // namespace tessovar::platform
