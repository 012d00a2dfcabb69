#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/install.hpp"
#include "platform/process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::core {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::ScopedEnv;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A player's home with a downloaded "launcher": a script that reports how it was started.
struct InstallTest : ::testing::Test {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path data = home / ".local" / "share";
    ScopedEnv home_env{"HOME", home.string()};
    ScopedEnv xdg{"XDG_DATA_HOME", std::nullopt};
    fs::path source = dir / "Downloads" / "tessovar-launcher";
    InstallOffer offer{home / "apps" / "TESSOVAR", home / "apps" / "TESSOVAR" / "tessovar-launcher",
                       source};

    void SetUp() override {
        fs::create_directories(home / "Desktop");
        write_launcher("first");
    }
    void write_launcher(const std::string& build) {
        // The marker appears whole (renamed into place), so a test never reads it half written.
        write_text(source, "#!/bin/sh\n# " + build +
                               "\nprintf '%s %s' \"$*\" \"$PWD\" > \"$0.starting\"\n"
                               "mv \"$0.starting\" \"$0.started\"\nsleep \"${SLEEP:-0}\"\n");
        fs::permissions(source, fs::perms(0755));
    }
};

TEST_F(InstallTest, CopiesTheLauncherAndWritesItsShortcuts) {
    auto installed = install_launcher(offer);
    ASSERT_TRUE(installed) << installed.error().message();
    EXPECT_EQ(*installed, offer.target);
    EXPECT_EQ(read_text(offer.target), read_text(source));
    EXPECT_NE(fs::status(offer.target).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_FALSE(fs::exists(offer.target.string() + ".part"));

    std::string entry = read_text(data / "applications" / "TESSOVAR.desktop");
    EXPECT_NE(entry.find("\nName=TESSOVAR\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=\"" + offer.target.string() + "\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nPath=" + offer.dir.string() + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=tessovar-launcher\n"), std::string::npos) << entry;
    EXPECT_EQ(read_text(home / "Desktop" / "TESSOVAR.desktop"), entry);
    EXPECT_NE(
        fs::status(home / "Desktop" / "TESSOVAR.desktop").permissions() & fs::perms::owner_exec,
        fs::perms::none);
    std::string icon =
        read_text(data / "icons" / "hicolor" / "64x64" / "apps" / "tessovar-launcher.png");
    EXPECT_EQ(icon.substr(1, 3), "PNG");
    EXPECT_EQ(icon, launcher_icon_png());
}

TEST_F(InstallTest, ASecondInstallReplacesARunningCopy) {
    ASSERT_TRUE(install_launcher(offer));
    ScopedEnv sleep("SLEEP", "2");
    ASSERT_TRUE(start_launcher(offer.target, offer.dir));
    write_launcher("second");
    auto again = install_launcher(offer);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_NE(read_text(offer.target).find("# second"), std::string::npos);
}

TEST_F(InstallTest, AFailedRenameRemovesThePartFile) {
    write_text(offer.target / "in-the-way", "a folder where the launcher goes");
    auto installed = install_launcher(offer);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().message().starts_with(
        "не поставить лаунчер (возможно, он уже запущен из " + offer.dir.string() + "): "))
        << installed.error().message();
    EXPECT_FALSE(fs::exists(offer.target.string() + ".part"));
}

TEST_F(InstallTest, ShortcutsThatCannotBeWrittenAreReported) {
    write_text(data / "applications", "a file where the folder goes");
    auto installed = install_launcher(offer);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().message().starts_with("ярлыки не созданы: " +
                                                        (data / "applications").string()))
        << installed.error().message();
    EXPECT_TRUE(fs::exists(offer.target)) << "the launcher itself is in place";

    ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_EQ(install_launcher(offer).error().message(),
              "ярлыки не созданы: нет домашней папки (HOME не задан)");
}

TEST_F(InstallTest, TheCopyAndTheFolderHaveTheirMessages) {
    InstallOffer missing = offer;
    missing.source = dir / "nowhere";
    EXPECT_EQ(install_launcher(missing).error().message(),
              "не скопировать лаунчер: No such file or directory");

    write_text(dir / "blocked", "x");
    InstallOffer blocked{dir / "blocked" / "TESSOVAR", dir / "blocked" / "TESSOVAR" / "l", source};
    EXPECT_TRUE(install_launcher(blocked).error().message().starts_with(
        "не создать " + blocked.dir.string() + ": "));
}

// The entry as the desktop reads it: valid, and it starts the launcher in its folder, also
// from a folder whose name the shell or the entry's field codes would otherwise read.
TEST_F(InstallTest, TheDesktopEntryStartsTheLauncherFromAnyFolder) {
    for (std::string folder : {"TESSOVAR", "my games $HOME 100% \"x\" `id` \\ 'q'"}) {
        InstallOffer odd = offer;
        odd.dir = home / "apps" / folder;
        odd.target = odd.dir / "tessovar-launcher";
        ASSERT_TRUE(install_launcher(odd)) << folder;
        fs::path entry = data / "applications" / "TESSOVAR.desktop";

        std::string validate_args[] = {entry.string()};
        auto validated = platform::run_and_capture("desktop-file-validate", validate_args);
        ASSERT_TRUE(validated) << "desktop-file-validate is missing";
        EXPECT_EQ(validated->status, 0) << folder;
        EXPECT_EQ(validated->out + validated->err, "") << folder;

        fs::path marker = odd.target.string() + ".started";
        std::string launch_args[] = {"launch", entry.string()};
        auto launched = platform::run_and_capture("gio", launch_args);
        ASSERT_TRUE(launched) << "gio is missing";
        EXPECT_EQ(launched->status, 0) << folder << ": " << launched->err;
        EXPECT_EQ(tessovar::testing::text_when_written(marker), " " + odd.dir.string()) << folder;
    }
}

TEST_F(InstallTest, StartLauncherPassesInstalledAndTheWorkingFolder) {
    ASSERT_TRUE(install_launcher(offer));
    ASSERT_TRUE(start_launcher(offer.target, dir.path()));
    fs::path marker = offer.target.string() + ".started";
    EXPECT_EQ(tessovar::testing::text_when_written(marker), "--installed " + dir.path().string());
    EXPECT_EQ(start_launcher(dir / "none", dir.path()).error().message(),
              "не запустить " + (dir / "none").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tessovar::core
