// The system's own texts in the tool's messages (strerror's, the resolver's) come in the
// language of the user's locale, as the tool's own lines do in Russian.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/child.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/tool/tests/run_tool.hpp"

namespace tessovar::tool {
namespace {

using tessovar::testing::TempDir;
using testing::quoted;
using testing::run_tool;
using testing::ToolRun;
namespace fs = std::filesystem;

// Compiles glibc's Russian locale into `folder` from the sources the locales package brings,
// so that the test needs no locale generated on the machine; LOCPATH points the tool there.
// glibc's Russian messages themselves come with libc-l10n. The error is localedef's output.
std::string make_russian_locale(const fs::path& folder) {
    fs::create_directories(folder);
    auto made = tessovar::testing::run_child(
        "localedef", {"-i", "ru_RU", "-f", "UTF-8", (folder / "ru_RU.UTF-8").string()});
    return made.status == 0 ? std::string() : "localedef failed: " + made.out;
}

TEST(SystemTexts, FollowTheUsersLocale) {
    TempDir dir;
    std::string failure = make_russian_locale(dir / "locales");
    ASSERT_EQ(failure, "");
    // An empty LANGUAGE is ignored, so a list of languages set on the machine cannot win.
    // Under any locale but C, p11-kit (loaded with libcurl) makes a locale object as it loads
    // and never frees it, which a sanitized build's leak check would add to the output.
    const std::string russian =
        "LANGUAGE= LC_ALL=ru_RU.UTF-8 LOCPATH=" + quoted((dir / "locales").string()) +
        " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0";

    struct Case {
        std::string arguments;
        std::string english;
        std::string russian;
    };
    const Case cases[] = {
        // strerror's text for a missing folder.
        {"list --root " + quoted((dir / "none").string()), ": No such file or directory",
         ": Нет такого файла или каталога"},
        // The resolver's text, for a port it is never asked about: there is none above 65535.
        {"status 127.0.0.1:70000", "Name or service not known", "Неизвестное имя или служба"},
    };
    for (const Case& c : cases) {
        ToolRun plain = run_tool(c.arguments);
        EXPECT_EQ(plain.status, 1) << c.arguments;
        EXPECT_NE(plain.out.find(c.english), std::string::npos) << plain.out;

        ToolRun translated = run_tool(c.arguments, russian);
        EXPECT_EQ(translated.status, 1) << c.arguments;
        EXPECT_NE(translated.out.find(c.russian), std::string::npos) << translated.out;
        EXPECT_EQ(translated.out.find(c.english), std::string::npos) << translated.out;
        EXPECT_EQ(std::count(translated.out.begin(), translated.out.end(), '\n'), 1)
            << translated.out;
    }
}

}  // namespace
}  // namespace tessovar::tool
