// Shortcuts on Windows, with a stand-in PowerShell that records how it was started: the script
// and its values, and the messages when PowerShell cannot start or the script fails.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/shortcuts.hpp"
#include "platform/win32_support.hpp"
#include "tests/support/standins.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::platform {
namespace {

using testing::read_text;
using testing::ScopedEnv;
using testing::standin_program;
using testing::TempDir;
namespace fs = std::filesystem;

// Members are initialised in declaration order, so dir exists before folder and record are built
// from it, and folder before shortcut uses it; the folder's Cyrillic name checks that non-ASCII
// paths get through unharmed. The three environment settings point create_shortcuts at the program
// from standin_program, tell that program where to write its JSON record, and clear STANDIN_FAIL
// so the program succeeds unless a test sets it.
struct ShortcutsWindows : ::testing::Test {
    TempDir dir;
    fs::path folder = dir / "Мои игры" / "TESSOVAR";
    ShortcutTarget shortcut{"TESSOVAR", folder / "tessovar-launcher.exe", folder, "png"};
    fs::path record = dir / "record.json";
    ScopedEnv powershell{"TESSOVAR_POWERSHELL", utf8_text(standin_program("powershell"))};
    ScopedEnv recorded{"STANDIN_RECORD", utf8_text(record)};
    ScopedEnv no_failure{"STANDIN_FAIL", std::nullopt};

    // Reads back what the program recorded about its own start: its arguments, its environment and
    // what arrived on its standard input.
    nlohmann::json what_powershell_got() const { return nlohmann::json::parse(read_text(record)); }
};

TEST_F(ShortcutsWindows, PowerShellRunsTheScriptWithTheValuesInItsEnvironment) {
    // A variable of the same name is replaced, whatever its letter case; others pass on.
    ScopedEnv stale("tv_target", "C:\\stale.exe");
    ScopedEnv caller("TESSOVAR_CALLER", "kept");
    auto created = create_shortcuts(shortcut);
    ASSERT_TRUE(created) << created.error().text;

    nlohmann::json got = what_powershell_got();
    // Exactly six arguments: the whole script travels as the single value after -Command.
    ASSERT_EQ(got["args"].size(), 6u) << got.dump();
    EXPECT_EQ(got["args"][0], "-NoProfile");
    EXPECT_EQ(got["args"][1], "-NonInteractive");
    EXPECT_EQ(got["args"][2], "-ExecutionPolicy");
    EXPECT_EQ(got["args"][3], "Bypass");
    EXPECT_EQ(got["args"][4], "-Command");
    std::string script = got["args"][5];
    EXPECT_TRUE(script.starts_with("$ErrorActionPreference = 'Stop'\n")) << script;
    for (std::string line :
         {"$shell = New-Object -ComObject WScript.Shell\n",
          "foreach ($kind in 'Desktop', 'Programs') {\n",
          "  $dir = [Environment]::GetFolderPath($kind)\n",
          "  $link = $shell.CreateShortcut((Join-Path $dir ($env:TV_NAME + "
          "'.lnk')))\n",
          "  $link.TargetPath = $env:TV_TARGET\n", "  $link.WorkingDirectory = $env:TV_DIR\n",
          "  $link.IconLocation = $env:TV_TARGET + ',0'\n", "  $link.Save()\n"}) {
        // Each line is only searched for, so the order of the lines within the script is not
        // checked.
        EXPECT_NE(script.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(script.ends_with("\n}")) << script;
    // No path is part of the script: they come as variables.
    EXPECT_EQ(script.find("Мои игры"), std::string::npos);

    const nlohmann::json& environment = got["environment"];
    EXPECT_EQ(environment["TV_NAME"], "TESSOVAR");
    EXPECT_EQ(environment["TV_TARGET"], utf8_text(shortcut.target));
    EXPECT_EQ(environment["TV_DIR"], utf8_text(folder));
    EXPECT_FALSE(environment.contains("tv_target"));
    EXPECT_EQ(environment["TESSOVAR_CALLER"], "kept");
    // Nothing is written to the program's standard input.
    EXPECT_EQ(got["stdin"], "");
}

TEST_F(ShortcutsWindows, APowerShellThatCannotStartSaysWhy) {
    // Points TESSOVAR_POWERSHELL at a path where no file exists, so the start itself fails and the
    // error is Windows' file-not-found text; with nothing started, no record is written.
    ScopedEnv missing("TESSOVAR_POWERSHELL", utf8_text(dir / "powershell.exe"));
    auto created = create_shortcuts(shortcut);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, ShortcutError::Kind::CannotStart);
    EXPECT_EQ(created.error().text, error_text(win32::error_of(ERROR_FILE_NOT_FOUND)));
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(ShortcutsWindows, AFailedScriptIsReportedByItsErrorOutputAlone) {
    struct Case {
        std::string error_output;
        std::string text;
    };
    // Each case sets STANDIN_FAIL to the error output the program should produce: ordinary text is
    // reported unchanged, surrounding spaces are trimmed off, and an empty error stream leaves
    // only the exit code for the message.
    const Case cases[] = {
        {"Exception calling \"Save\" with \"0\" argument(s): \"Unable to save shortcut\"",
         "Exception calling \"Save\" with \"0\" argument(s): \"Unable to save shortcut\""},
        {"  Доступ запрещён  ", "Доступ запрещён"},
        // Nothing on the error stream: the exit code is all there is to tell.
        {"", "PowerShell завершился с кодом 1"},
    };
    for (const Case& c : cases) {
        ScopedEnv fail("STANDIN_FAIL", c.error_output);
        auto created = create_shortcuts(shortcut);
        ASSERT_FALSE(created) << c.error_output;
        EXPECT_EQ(created.error().kind, ShortcutError::Kind::Failed);
        EXPECT_EQ(created.error().text, c.text);
    }
}

}  // namespace
}  // namespace tessovar::platform
