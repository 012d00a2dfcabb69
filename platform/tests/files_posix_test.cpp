// POSIX cases of the files layer: modes, links, and the kernel's copy offload.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::platform {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

TEST(Files, RenameOfAMissingFileFailsWithTheSystemText) {
    TempDir dir;
    auto result = rename_replace(dir / "missing", dir / "b");
    ASSERT_FALSE(result);
    // The missing source gives ENOENT, and error_text must return the C library's own wording for
    // it.
    EXPECT_EQ(error_text(result.error()), "No such file or directory");
}

TEST(Files, HardLinkSharesTheContent) {
    TempDir dir;
    write_text(dir / "object", "bytes");
    ASSERT_TRUE(hard_link(dir / "object", dir / "link"));
    // Both names now count toward one file, so its link count goes from 1 to 2.
    EXPECT_EQ(fs::hard_link_count(dir / "object"), 2u);
    EXPECT_EQ(read_text(dir / "link"), "bytes");
    EXPECT_FALSE(hard_link(dir / "object", dir / "link")) << "an existing name is not replaced";
}

TEST(Files, CopyKeepsContentAndMode) {
    TempDir dir;
    // 1048576 bytes of 'a' plus "tail" makes 1048580, so a copy that stops at a round size loses
    // the tail and fails the check.
    std::string content(1 << 20, 'a');
    content += "tail";
    write_text(dir / "from", content);
    fs::permissions(dir / "from", fs::perms(0750));
    // The target already exists with other content, which the copy must fully replace.
    write_text(dir / "to", "longer old content that must go away entirely");
    ASSERT_TRUE(platform::copy_file(dir / "from", dir / "to"));
    EXPECT_EQ(read_text(dir / "to"), content);
    EXPECT_EQ(fs::status(dir / "to").permissions(), fs::perms(0750));
    EXPECT_FALSE(platform::copy_file(dir / "missing", dir / "x"));
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// Has the kernel answer every copy_file_range of this process with 0 at once, the way some
// file systems end a copy early; false where filters cannot be installed.
bool copy_offload_gives_nothing() {
    // The filter first loads the architecture, and on any architecture but x86-64 it allows every
    // call. On x86-64 it loads the call number and answers copy_file_range alone with errno 0, so
    // that call reports 0 bytes without running; every other call is allowed.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_copy_file_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // NO_NEW_PRIVS must be set first, or an unprivileged process may not install a filter; both
    // calls answer 0 on success.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(Files, ACopyOffloadThatEndsEarlyIsNotTakenAsTheEnd) {
    TempDir dir;
    // Every seventh byte is a letter ('a' at 0, 'h' at 7, 'o' at 14 and so on), so a part copied
    // to the wrong place or twice shows up in the comparison.
    std::string content(300000, 'x');
    for (std::size_t i = 0; i < content.size(); i += 7) {
        content[i] = static_cast<char>('a' + i % 26);
    }
    write_text(dir / "from", content);
    auto child =
        testing::in_child([] { return copy_offload_gives_nothing() ? 0 : 3; },
                          [&] {
                              auto copied = platform::copy_file(dir / "from", dir / "to");
                              return copied ? std::string("copied") : error_text(copied.error());
                          });
    // Status 0 means the child installed the filter, and 3 means it could not. The filter stays
    // inside the child, since a seccomp filter cannot be removed once it is installed.
    ASSERT_EQ(child.status, 0) << "no seccomp filter could be installed";
    EXPECT_EQ(child.text, "copied");
    // Reading the target back in the parent shows that every byte arrived, even though the offload
    // answered 0.
    EXPECT_EQ(read_text(dir / "to"), content);
}

TEST(Files, MakeExecutableFollowsTheReadBits) {
    TempDir dir;
    write_text(dir / "game", "#!/bin/sh\n");
    fs::permissions(dir / "game", fs::perms(0640));
    ASSERT_TRUE(make_executable(dir / "game"));
    // Each read bit gains the matching execute bit: 0640 (rw-r-----) becomes 0750 (rwxr-x---), and
    // others, who cannot read, get nothing.
    EXPECT_EQ(fs::status(dir / "game").permissions(), fs::perms(0750));
}

TEST(Files, CopyToANewFileNeverWritesThroughWhatIsThere) {
    TempDir dir;
    write_text(dir / "from", "new content");
    fs::permissions(dir / "from", fs::perms(0555));
    ASSERT_TRUE(copy_new_file(dir / "from", dir / "to"));
    EXPECT_EQ(read_text(dir / "to"), "new content");
    // The new file takes the source's mode, 0555, even though that mode has no write bit.
    EXPECT_EQ(fs::status(dir / "to").permissions(), fs::perms(0555));

    // A file, a link to one and a dangling link all stay as they were.
    write_text(dir / "victim", "precious");
    fs::create_symlink(dir / "victim", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // Each taken name must fail with file_exists, whether it is a file or a link whose target
    // exists or not.
    for (const char* taken : {"victim", "link", "dangling"}) {
        auto copied = copy_new_file(dir / "from", dir / taken);
        ASSERT_FALSE(copied) << taken;
        EXPECT_EQ(copied.error(), std::errc::file_exists) << taken;
    }
    EXPECT_EQ(read_text(dir / "victim"), "precious");
    // Had the copy followed the dangling link, it would have created nowhere.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(Files, ReadOnlyModes) {
    TempDir dir;
    write_text(dir / "f", "x");
    fs::permissions(dir / "f", fs::perms(0664));
    ASSERT_TRUE(make_read_only(dir / "f", false));
    // Every write bit goes, so 0664 becomes 0444.
    EXPECT_EQ(fs::status(dir / "f").permissions(), fs::perms(0444));
    ASSERT_TRUE(make_read_only(dir / "f", true));
    // With true, each read bit also gains an execute bit, so 0444 becomes 0555.
    EXPECT_EQ(fs::status(dir / "f").permissions(), fs::perms(0555));
    EXPECT_TRUE(remove_file(dir / "f")) << "read-only files can still be removed";
    EXPECT_FALSE(fs::exists(dir / "f"));
    fs::create_directories(dir / "folder");
    EXPECT_FALSE(remove_file(dir / "folder")) << "never a folder, even an empty one";
    EXPECT_TRUE(fs::exists(dir / "folder"));
}

// Writers at once, each through handles of its own: no line is split, mixed or lost. Windows
// makes the same promise for a handle opened to append only, but Wine, which runs the Windows
// tests here, finds the end and writes there in two steps, so the case is checked here alone.
TEST(Files, AppendsFromManyWritersAtOnceNeverLoseOrSplitALine) {
    TempDir dir;
    constexpr int kWriters = 4;
    constexpr int kLines = 200;
    // Each line runs over 300 bytes: the writer's number, 300 copies of that writer's letter ('a'
    // for writer 0, 'b' for writer 1) and the line number. A torn or mixed line therefore cannot
    // match any expected one.
    auto line_of = [](int writer, int n) {
        return "writer " + std::to_string(writer) + " " + std::string(300, 'a' + writer) + " " +
               std::to_string(n);
    };
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // Every thread appends its 200 lines one call at a time. The results are ignored, so any
        // loss shows only in the final comparison.
        writers.emplace_back([&, w] {
            for (int n = 0; n < kLines; ++n) {
                (void)append_file(dir / "shared", line_of(w, n) + "\n");
            }
        });
    }
    // The expected 4 x 200 = 800 lines are built while the writers run.
    std::vector<std::string> expected;
    for (int w = 0; w < kWriters; ++w) {
        for (int n = 0; n < kLines; ++n) {
            expected.push_back(line_of(w, n));
        }
    }
    for (auto& writer : writers) {
        writer.join();
    }
    std::istringstream text(read_text(dir / "shared"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    // Sorting both lists compares them as multisets. The order the writers' lines took in the file
    // does not matter, but a missing, duplicate or split line does.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(lines == expected) << lines.size() << " lines";
}

TEST(Files, PathTextIsNative) {
    EXPECT_EQ(path_text(fs::path("a") / "b"), "a/b");
}

}  // namespace
}  // namespace tessovar::platform
