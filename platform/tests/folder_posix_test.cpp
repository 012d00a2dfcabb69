/*
 * Checks Folder on POSIX systems. Entries are listed with the kind of the entry itself, and a link
 * is never opened as a folder. copy_regular_file copies only regular files, without following
 * links, waiting on a FIFO or replacing an existing name. make_entries builds a folder holding a
 * file, a folder, two symbolic links, a FIFO and a socket for these checks.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/folder.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::platform {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// One entry of each kind; the socket's path must fit a socket address.
void make_entries(const fs::path& folder) {
    write_text(folder / "file", "bytes");
    fs::create_directories(folder / "folder");
    // One link points at a device and one at the root folder, so a copy that followed either would
    // read a device or reach a folder.
    fs::create_symlink("/dev/zero", folder / "link-device");
    fs::create_directory_symlink("/", folder / "link-root");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating NUL must fit in sun_path for the copy below.
    ASSERT_LT((folder / "socket").native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, (folder / "socket").c_str());
    // Binding creates the socket's entry in the folder, and that entry stays after the descriptor
    // is closed.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(Folder, ListsEntriesAsTheyAreNotWhatTheyPointTo) {
    TempDir dir;
    make_entries(dir.path());
    auto folder = Folder::open(dir.path());
    ASSERT_TRUE(folder);
    auto entries = folder->entries();
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, (std::vector<FolderEntry>{{"file", EntryKind::File},
                                                  {"folder", EntryKind::Folder},
                                                  {"link-device", EntryKind::Link},
                                                  {"link-root", EntryKind::Link},
                                                  {"pipe", EntryKind::Other},
                                                  {"socket", EntryKind::Other}}));
    EXPECT_FALSE(folder->open_folder("link-root")) << "a link is never walked through";
    EXPECT_TRUE(folder->open_folder("folder"));
}

// The copy opens without following a link and without waiting for a FIFO's writer; whatever
// is not a regular file is reported as what it is, and nothing is created for it. Run in a
// child that an alarm ends, so that an open that waits fails instead of hanging the suite.
TEST(Folder, CopiesOnlyRegularFilesAndNeverWaits) {
    TempDir dir;
    make_entries(dir / "from");
    fs::create_directories(dir / "to");
    // The first function arms a 120-second alarm in the child. SIGALRM then ends a child stuck in
    // an open, which shows as a nonzero status.
    auto result = testing::in_child(
        [] {
            ::alarm(120);
            return 0;
        },
        [&] {
            auto from = Folder::open(dir / "from");
            auto to = Folder::open(dir / "to");
            if (!from || !to) {
                return std::string("cannot open");
            }
            std::string kinds;
            for (const char* name :
                 {"file", "folder", "link-device", "link-root", "pipe", "socket"}) {
                // Each name adds the number of the kind reported, or ! when the call fails, so the
                // string records all six outcomes in order.
                auto kind = copy_regular_file(*from, name, *to);
                kinds += kind ? std::to_string(static_cast<int>(*kind)) : "!";
            }
            return kinds;
        });
    ASSERT_EQ(result.status, 0) << "an open waited or crashed";
    using enum EntryKind;
    // Every entry must be reported with its own kind and none may fail, so the expected string
    // holds no !.
    std::string expected;
    for (EntryKind kind : {File, Folder, Link, Link, Other, Other}) {
        expected += std::to_string(static_cast<int>(kind));
    }
    EXPECT_EQ(result.text, expected);
    // Only the regular file was created in the target folder.
    EXPECT_EQ(testing::names_in(dir / "to"), std::vector<std::string>{"file"});
    EXPECT_EQ(read_text(dir / "to" / "file"), "bytes");
}

TEST(Folder, CopyNeverWritesOverAnExistingName) {
    TempDir dir;
    write_text(dir / "from" / "file", "new");
    write_text(dir / "elsewhere", "keep");
    fs::create_directories(dir / "to");
    // The target name is already a link to a file outside, and following it would overwrite
    // elsewhere.
    fs::create_symlink(dir / "elsewhere", dir / "to" / "file");
    auto from = Folder::open(dir / "from");
    auto to = Folder::open(dir / "to");
    ASSERT_TRUE(from && to);
    auto copied = copy_regular_file(*from, "file", *to);
    ASSERT_FALSE(copied);
    // in_source being false places the failure on the target side.
    EXPECT_FALSE(copied.error().in_source);
    EXPECT_EQ(copied.error().code, std::errc::file_exists);
    EXPECT_EQ(read_text(dir / "elsewhere"), "keep");
}

}  // namespace
}  // namespace tessovar::platform
