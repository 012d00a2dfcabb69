// The launcher's start as a program: its command line reaches it in UTF-8 whatever the script
// of the words, on Windows too (read in UTF-16, never through the ANSI code page).
#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "platform/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::core {
namespace {

namespace fs = std::filesystem;

fs::path start_probe() {
    fs::path name = "core_test_start_probe";
#ifdef _WIN32
    name += ".exe";
#endif
    return platform::executable_path()->parent_path() / name;
}

TEST(LauncherStart, TheDataFolderGivenInAnyScriptIsTheOneChosen) {
    tessovar::testing::TempDir dir;
    for (const char* name : {"Иван", "И", "日本", "мир 😀", "It's a \"folder\""}) {
        SCOPED_TRACE(name);
        fs::path root = dir.path() / platform::utf8_path(name) / platform::utf8_path("данные");
        const std::vector<std::string> args{"--installed", "--root", platform::utf8_text(root)};
        auto ran = platform::run_and_capture(platform::utf8_text(start_probe()), args);
        ASSERT_TRUE(ran) << ran.error().message();
        EXPECT_EQ(ran->status, 0);
        // Standard output is a text stream: Windows ends its lines with CR LF.
        std::string out = ran->out;
        std::erase(out, '\r');
        EXPECT_EQ(out, "root:" + platform::utf8_text(root) + "\ninstalled:yes\n");
    }
}

}  // namespace
}  // namespace tessovar::core
