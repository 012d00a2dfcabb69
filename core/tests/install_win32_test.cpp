// Installing the launcher on Windows: the copy into the install folder, the shortcuts through a
// stand-in PowerShell that records how it was started, and a running copy, which Windows keeps
// from being replaced.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/install.hpp"
#include "platform/files.hpp"
#include "platform/win32_support.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/standins.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::core {
namespace {

using platform::utf8_text;
using tessovar::testing::read_text;
using tessovar::testing::ScopedEnv;
using tessovar::testing::standin_program;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
namespace fs = std::filesystem;

std::string system_text(DWORD code) {
    return platform::error_text(platform::win32::error_of(code));
}

// Waits for a file that another process writes; the stand-in writes each record whole.
nlohmann::json wait_for_record(const fs::path& file) {
    std::string text = tessovar::testing::text_when_written(file);
    bool whole = tessovar::testing::eventually([&] {
        text = read_text(file);
        return nlohmann::json::accept(text);
    });
    return whole ? nlohmann::json::parse(text) : nullptr;
}

// A download folder holding the launcher (the stand-in program, which records how it was
// started), an install folder to be, and the stand-in in PowerShell's place.
struct InstallWindows : ::testing::Test {
    TempDir dir;
    fs::path source = dir / "Downloads" / "tessovar-launcher.exe";
    fs::path folder = dir / "Local" / "TESSOVAR";
    InstallOffer offer{folder, folder / "tessovar-launcher.exe", source};
    fs::path shortcuts_record = dir / "powershell.json";
    ScopedEnv powershell{"TESSOVAR_POWERSHELL", utf8_text(standin_program("powershell"))};
    ScopedEnv recorded{"STANDIN_RECORD", utf8_text(shortcuts_record)};
    ScopedEnv no_failure{"STANDIN_FAIL", std::nullopt};
    ScopedEnv no_hold{"STANDIN_HOLD", std::nullopt};

    void SetUp() override {
        fs::create_directories(source.parent_path());
        fs::copy_file(standin_program("powershell"), source);
    }
};

TEST_F(InstallWindows, CopiesTheLauncherAndHasPowerShellWriteItsShortcuts) {
    auto installed = install_launcher(offer);
    ASSERT_TRUE(installed) << installed.error().message();
    EXPECT_EQ(*installed, offer.target);
    EXPECT_EQ(read_text(offer.target), read_text(source));
    EXPECT_FALSE(fs::exists(offer.target.string() + ".part"));

    nlohmann::json got = nlohmann::json::parse(read_text(shortcuts_record));
    EXPECT_EQ(got["environment"]["TV_NAME"], "TESSOVAR");
    EXPECT_EQ(got["environment"]["TV_TARGET"], utf8_text(offer.target));
    EXPECT_EQ(got["environment"]["TV_DIR"], utf8_text(folder));
    EXPECT_EQ(got["args"].back().get<std::string>().find(utf8_text(folder)), std::string::npos);
}

// A user folder deep enough that the install folder's name passes the classic 260-character
// limit: the copy goes in through the long-path form and the shortcuts point at it.
TEST_F(InstallWindows, AnInstallFolderNeedingTheLongPathFormWorks) {
    fs::path deep = dir / std::string(110, 'a') / std::string(110, 'b') / "TESSOVAR";
    InstallOffer long_offer{deep, deep / "tessovar-launcher.exe", source};
    ASSERT_GT(long_offer.target.native().size(), 260u);

    auto installed = install_launcher(long_offer);
    ASSERT_TRUE(installed) << installed.error().message();
    EXPECT_EQ(platform::read_file(long_offer.target), read_text(source));
    nlohmann::json got = nlohmann::json::parse(read_text(shortcuts_record));
    EXPECT_EQ(got["environment"]["TV_TARGET"], utf8_text(long_offer.target));
    EXPECT_EQ(got["environment"]["TV_DIR"], utf8_text(deep));
}

TEST_F(InstallWindows, ShortcutFailuresHaveTheirMessagesAndKeepTheLauncher) {
    {
        ScopedEnv missing("TESSOVAR_POWERSHELL", utf8_text(dir / "powershell.exe"));
        EXPECT_EQ(install_launcher(offer).error().message(),
                  "не запустить PowerShell для ярлыков: " + system_text(ERROR_FILE_NOT_FOUND));
    }
    {
        ScopedEnv fail("STANDIN_FAIL", "Access to the path is denied.");
        EXPECT_EQ(install_launcher(offer).error().message(),
                  "ярлыки не созданы: Access to the path is denied.");
    }
    EXPECT_EQ(read_text(offer.target), read_text(source)) << "the launcher itself is in place";
}

TEST_F(InstallWindows, ARunningCopyIsReplacedOnlyOnceItHasEnded) {
    ASSERT_TRUE(install_launcher(offer));
    fs::path started = dir / "started.json";
    fs::path release = dir / "release";
    {
        ScopedEnv record("STANDIN_RECORD", utf8_text(started));
        ScopedEnv hold("STANDIN_HOLD", utf8_text(release));
        ASSERT_TRUE(start_launcher(offer.target, offer.dir));
    }
    ASSERT_NE(wait_for_record(started), nullptr);
    const std::string first = read_text(offer.target);
    // A newer build: the same program with bytes after its end, which Windows ignores.
    write_text(source, first + "second build");

    auto refused = install_launcher(offer);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "не поставить лаунчер (возможно, он уже запущен из " +
                                             folder.string() +
                                             "): " + system_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(read_text(offer.target), first);
    EXPECT_FALSE(fs::exists(offer.target.string() + ".part"));

    write_text(release, "");
    std::expected<fs::path, CoreError> again =
        std::unexpected(CoreError::about(CoreError::Kind::InstallCopy, {}, "not tried"));
    tessovar::testing::eventually([&] {
        again = install_launcher(offer);
        return again.has_value();
    });
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(read_text(offer.target), first + "second build");
}

TEST_F(InstallWindows, AFailedRenameRemovesThePartFile) {
    write_text(offer.target / "in-the-way", "a folder where the launcher goes");
    auto installed = install_launcher(offer);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().message().starts_with(
        "не поставить лаунчер (возможно, он уже запущен из " + folder.string() + "): "))
        << installed.error().message();
    EXPECT_FALSE(fs::exists(offer.target.string() + ".part"));
}

TEST_F(InstallWindows, TheCopyAndTheFolderHaveTheirMessages) {
    InstallOffer missing = offer;
    missing.source = dir / "nowhere.exe";
    EXPECT_EQ(install_launcher(missing).error().message(),
              "не скопировать лаунчер: " + system_text(ERROR_FILE_NOT_FOUND));

    write_text(dir / "blocked", "x");
    InstallOffer blocked{dir / "blocked" / "TESSOVAR", dir / "blocked" / "TESSOVAR" / "l.exe",
                         source};
    EXPECT_TRUE(install_launcher(blocked).error().message().starts_with(
        "не создать " + blocked.dir.string() + ": "));
}

TEST_F(InstallWindows, StartLauncherPassesInstalledAndTheWorkingFolder) {
    ASSERT_TRUE(install_launcher(offer));
    fs::path started = dir / "started.json";
    ScopedEnv record("STANDIN_RECORD", utf8_text(started));
    ASSERT_TRUE(start_launcher(offer.target, dir.path()));
    nlohmann::json got = wait_for_record(started);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got["args"], nlohmann::json::array({"--installed"}));
    EXPECT_EQ(fs::path(platform::utf8_path(got["folder"].get<std::string>())), dir.path());

    EXPECT_EQ(
        start_launcher(dir / "none.exe", dir.path()).error().message(),
        "не запустить " + (dir / "none.exe").string() + ": " + system_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace tessovar::core
