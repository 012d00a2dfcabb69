/*
 * Tests copy_tree, which copies a folder tree to a target that must not yet exist. It creates
 * missing parents and keeps file contents, modes and times. Symbolic links are recreated as links
 * and FIFOs and sockets are left out. The copy stops at the first failure and keeps what was
 * already copied. On POSIX systems most copies run through copy_in_child, so a copy that hangs on
 * a special file ends the child rather than the suite. On Windows they run in the test's own
 * process.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/files.hpp"
#include "platform/win32_support.hpp"
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cstring>
#include <functional>

#include "library/tests/fixture.hpp"
#include "library/world_copy.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

#ifndef _WIN32
using tessovar::testing::in_child;
#endif
using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
namespace fs = std::filesystem;

#ifdef _WIN32
// Windows has no fork to guard a copy that hangs: the copy runs here.
std::string copy_in_child(const fs::path& from, const fs::path& to) {
    auto copied = copy_tree(from, to);
    return copied ? std::string("copied") : copied.error().message();
}
#else
// Runs a copy in a child that an alarm ends, so that a copy that hangs fails the test instead
// of stopping the suite. Gives the error's message, or "copied".
std::string copy_in_child(const fs::path& from, const fs::path& to) {
    // The first function runs in the child before the copy and arms a 120-second alarm, so a copy
    // that blocks, for example on opening a FIFO, is killed by the signal.
    auto result = in_child(
        [] {
            ::alarm(120);
            return 0;
        },
        [&] {
            auto copied = copy_tree(from, to);
            return copied ? std::string("copied") : copied.error().message();
        });
    // Any status but 0, from the alarm or a crash, becomes a fixed message, so the comparison with
    // "copied" fails with a readable reason.
    return result.status == 0 ? result.text : "the copy hung or crashed";
}

void make_fifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}

// Binding a Unix-domain socket creates a socket file at the path, and it stays on disk after
// close. The path must leave room in sun_path for its terminating null, so the ASSERT_LT is
// checked before strcpy.
void make_socket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}
#endif

TEST(WorldCopy, CopiesFoldersAndFilesWithTheirModesAndTimes) {
    TempDir dir;
    write_text(dir / "from" / "world" / "world.dat", "dat");
    write_text(dir / "from" / "world" / "region" / "r.0", "region");
    write_text(dir / "from" / "options.txt", "opts");
    write_text(dir / "from" / "empty", "");
    fs::create_directories(dir / "from" / "world" / "empty-folder");
    // A fixed, whole-second time lets the copy's time be compared exactly with the source's.
    testing::set_mtime(dir / "from" / "world" / "world.dat", 1700000000);
#ifndef _WIN32
    // Windows has no such modes, and the C runtime sets no folder's time.
    fs::permissions(dir / "from" / "options.txt", fs::perms(0640));
    testing::set_mtime(dir / "from" / "world" / "region", 1600000000);
#endif

    // Neither "to" nor "deep" exists yet, so the copy must create the missing parents as well as
    // the target.
    ASSERT_EQ(copy_in_child(dir / "from", dir / "to" / "deep"), "copied");
    auto to = dir / "to" / "deep";
    EXPECT_EQ(tessovar::testing::snapshot_tree(to), tessovar::testing::snapshot_tree(dir / "from"));
    EXPECT_EQ(fs::last_write_time(to / "world" / "world.dat"),
              fs::last_write_time(dir / "from" / "world" / "world.dat"));
#ifndef _WIN32
    EXPECT_EQ(fs::status(to / "options.txt").permissions(), fs::perms(0640));
    EXPECT_EQ(fs::last_write_time(to / "world" / "region"),
              fs::last_write_time(dir / "from" / "world" / "region"));
#endif
}

#ifndef _WIN32
// Symbolic links (which Wine cannot make), FIFOs and sockets: POSIX systems.
// Links are copied as links and never followed; FIFOs and sockets are skipped. Each case puts
// one such entry beside a world's files; the copy must end, succeed and hold the world.
TEST(WorldCopy, LinksStayLinksAndSpecialFilesAreSkipped) {
    struct Case {
        std::string name;
        std::function<void(const fs::path& entry, const fs::path& outside)> make;
        bool copied_as_link;
    };
    // The link holds the target text as given, so a relative target such as "." or "world.dat"
    // resolves from the link's own folder. "." would loop and "/dev/zero" would never end if the
    // copy followed them.
    auto link_to = [](std::string target) {
        return
            [target](const fs::path& entry, const fs::path&) { fs::create_symlink(target, entry); };
    };
    const Case cases[] = {
        {"a link to a big folder elsewhere",
         [](const fs::path& entry, const fs::path& outside) {
             fs::create_directory_symlink(outside, entry);
         },
         true},
        {"a link to the root", link_to("/"), true},
        {"a link to its own folder", link_to("."), true},
        {"a link to a device", link_to("/dev/zero"), true},
        {"a link to nothing", link_to("no-such-file"), true},
        {"a link inside the world", link_to("world.dat"), true},
        {"a FIFO", [](const fs::path& entry, const fs::path&) { make_fifo(entry); }, false},
        {"a socket", [](const fs::path& entry, const fs::path&) { make_socket(entry); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A large file outside the saves folder: a copy that followed the link to it would bring
        // it into the result.
        write_text(dir / "outside" / "big", std::string(100000, 'x'));
        write_text(dir / "saves" / "w" / "world.dat", "dat");
        write_text(dir / "saves" / "w" / "region" / "r.0", "region");
        // Each case makes its entry under the name "odd", beside the world's own files.
        c.make(dir / "saves" / "w" / "odd", dir / "outside");

        // Each case on its own: one that fails must not hide the others.
        std::string copied = copy_in_child(dir / "saves", dir / "copy");
        EXPECT_EQ(copied, "copied");
        if (copied != "copied") {
            continue;
        }
        EXPECT_EQ(read_text(dir / "copy" / "w" / "world.dat"), "dat");
        EXPECT_EQ(read_text(dir / "copy" / "w" / "region" / "r.0"), "region");
        const fs::path odd = dir / "copy" / "w" / "odd";
        if (c.copied_as_link) {
            std::error_code not_a_link;
            EXPECT_TRUE(fs::is_symlink(odd));
            // The error_code overload gives an empty path instead of throwing when the copy is not
            // a link, so the check fails without ending the loop.
            EXPECT_EQ(fs::read_symlink(odd, not_a_link),
                      fs::read_symlink(dir / "saves" / "w" / "odd"));
        } else {
            // symlink_status does not follow a link, so this finds nothing only when no entry of
            // any kind was made at that name.
            EXPECT_FALSE(fs::exists(fs::symlink_status(odd)));
        }
        EXPECT_EQ(tessovar::testing::names_in(dir / "copy" / "w"),
                  (c.copied_as_link ? std::vector<std::string>{"odd", "region", "world.dat"}
                                    : std::vector<std::string>{"region", "world.dat"}));
    }
}
#endif

#ifdef _WIN32
// A file another program holds without sharing cannot be read.
TEST(WorldCopy, StopsAtTheFirstFailureAndKeepsWhatWasCopied) {
    TempDir dir;
    write_text(dir / "from" / "a", "a");
    write_text(dir / "from" / "b-held", "b");
    write_text(dir / "from" / "c", "c");
    // A share mode of 0 opens the file exclusively. While held is alive, the copy's own open fails
    // with a sharing violation.
    platform::win32::Handle held(::CreateFileW((dir / "from" / "b-held").c_str(), GENERIC_READ, 0,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.ok());
    // The error message is the failing path, then ": ", then the system's text for the error. "a"
    // comes before "b-held" and is copied, while "c" after it is never reached.
    EXPECT_EQ(copy_in_child(dir / "from", dir / "to"),
              (dir / "from" / "b-held").string() + ": " +
                  platform::error_text(platform::win32::error_of(ERROR_SHARING_VIOLATION)));
    EXPECT_TRUE(fs::exists(dir / "to" / "a"));
    EXPECT_FALSE(fs::exists(dir / "to" / "c"));
}
#else
TEST(WorldCopy, StopsAtTheFirstFailureAndKeepsWhatWasCopied) {
    TempDir dir;
    write_text(dir / "from" / "a", "a");
    write_text(dir / "from" / "b-unreadable", "b");
    write_text(dir / "from" / "c", "c");
    // A privileged user reads a file even without permissions. The tree is handed to an
    // unprivileged user, and the copy runs as that user so that the read of "b-unreadable" fails.
    fs::permissions(dir / "from" / "b-unreadable", fs::perms::none);
    tessovar::testing::give_to_unprivileged(dir.path());
    std::string message = tessovar::testing::as_unprivileged([&] {
        auto result = copy_tree(dir / "from", dir / "to");
        return result ? std::string("copied") : result.error().message();
    });
    // "Permission denied" is the POSIX text for EACCES.
    EXPECT_EQ(message, (dir / "from" / "b-unreadable").string() + ": Permission denied");
    EXPECT_TRUE(fs::exists(dir / "to" / "a"));
    EXPECT_FALSE(fs::exists(dir / "to" / "c"));
}
#endif

TEST(WorldCopy, RefusesAMissingSourceAndAnExistingTarget) {
    TempDir dir;
    auto missing = copy_tree(dir / "none", dir / "to");
    ASSERT_FALSE(missing);
    // A missing source is reported on the source's path, before any target is made.
    EXPECT_EQ(missing.error().path, dir / "none");

    // A folder already there could hold anything, links included: never copied into.
    write_text(dir / "from" / "a", "a");
    fs::create_directories(dir / "to");
    // "to" exists and is empty, and the copy is still refused rather than merged into it.
    auto existing = copy_tree(dir / "from", dir / "to");
    ASSERT_FALSE(existing);
#ifdef _WIN32
    const std::error_code exists = platform::win32::error_of(ERROR_ALREADY_EXISTS);
#else
    const std::error_code exists = std::make_error_code(std::errc::file_exists);
#endif
    // The error is an Io error on the target with the system's "already exists" code, which
    // differs by platform.
    EXPECT_EQ(existing.error(), LibraryError::io(dir / "to", exists));
}

}  // namespace
}  // namespace tessovar::library
