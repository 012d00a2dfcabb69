// Starting programs on Windows: arguments, working folder, no console window, no standard
// input for the game (an empty one, never the launcher's), and the two output streams of a
// helper kept apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::platform {
namespace {

using testing::read_text;
using testing::TempDir;
namespace fs = std::filesystem;

// The stand-in program is built beside the test program.
fs::path child_program() {
    return executable_path()->parent_path() / "platform_test_child.exe";
}

TEST(ProcessWindows, TheRunningProgramKnowsItsPath) {
    auto own = executable_path();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->filename(), "platform_tests.exe");
    EXPECT_TRUE(fs::exists(*own));
}

TEST(ProcessWindows, AGameStartsInItsFolderWithoutConsoleOrInput) {
    TempDir dir;
    fs::path folder = dir / "runtime";
    fs::create_directories(folder);
    const std::vector<std::string> args{
        "record", "plain", "with space", "quote\"inside", "tail\\", "", "мир", "日本", "😀"};
    auto started = spawn_process(child_program(), args, folder);
    ASSERT_TRUE(started) << started.error().message();
    EXPECT_EQ(wait_process(*started), 7);
    EXPECT_EQ(read_text(folder / "record.txt"),
              "arg:plain\narg:with space\narg:quote\"inside\narg:tail\\\narg:\narg:мир\n"
              "arg:日本\narg:😀\nconsole:no\nstdin:0\n");
}

TEST(ProcessWindows, AMissingProgramIsAnError) {
    TempDir dir;
    auto started = spawn_process(dir / "missing.exe", {}, dir.path());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), std::errc::no_such_file_or_directory);
}

TEST(ProcessWindows, AHelpersOutputStreamsStayApart) {
    const std::vector<std::string> args{"print"};
    auto output = run_and_capture(utf8_text(child_program()), args);
    ASSERT_TRUE(output) << output.error().message();
    EXPECT_EQ(output->status, 3);
    EXPECT_EQ(output->out, "to out\nstdin 0\n");
    EXPECT_EQ(output->err, "to err\n");
}

TEST(ProcessWindows, AHelperThatCannotStartIsAnError) {
    const std::vector<std::string> args;
    auto output = run_and_capture("tessovar-no-such-helper", args);
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace tessovar::platform
