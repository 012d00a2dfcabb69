#include <gtest/gtest.h>

#include "core/home.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::core {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// Makes `link` a symbolic link to the folder `target`. Windows grants that only in developer
// mode or to administrators, and Wine not at all: the cases that need one are skipped there.
bool folder_link(const fs::path& target, const fs::path& link) {
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
}

// A player's machine: a download folder with the launcher in it and a per-user local folder.
struct Machine {
    TempDir dir;
    fs::path downloads = dir / "Downloads";
    fs::path local = dir / "Local";
    fs::path install = local / "TESSOVAR";
    fs::path downloaded = downloads / kLauncherFileName;
    ScopedEnv local_env{"LOCALAPPDATA", local.string()};

    Machine() {
        write_text(downloaded, "launcher");
        fs::create_directories(local);
    }
};

TEST(ResolveHome, FirstRunOffersInstallation) {
    Machine m;
    Home home = resolve_home(m.downloaded, std::nullopt);
    EXPECT_EQ(home.root, m.downloads);
    ASSERT_TRUE(home.offer);
    EXPECT_EQ(home.offer->dir, m.install);
    EXPECT_EQ(home.offer->target, m.install / kLauncherFileName);
    EXPECT_EQ(home.offer->source, m.downloaded);
}

TEST(ResolveHome, RootOptionWinsOverEverything) {
    Machine m;
    fs::create_directories(m.downloads / "versions");
    Home home = resolve_home(m.downloaded, "relative/data");
    EXPECT_EQ(home, (Home{"relative/data", std::nullopt}));
}

TEST(ResolveHome, WithoutAnyLocalFolderTheExeFolderIsUsed) {
    Machine m;
    ScopedEnv local("LOCALAPPDATA", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home_env("HOME", std::nullopt);
    EXPECT_EQ(resolve_home(m.downloaded, std::nullopt), (Home{m.downloads, std::nullopt}));
}

TEST(ResolveHome, WithoutLocalAppDataTheXdgFolderServesOnLinuxOnly) {
    Machine m;
    ScopedEnv local("LOCALAPPDATA", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", m.local.string());
    Home home = resolve_home(m.downloaded, std::nullopt);
#ifdef _WIN32
    // Windows always has the variable; without it there is nowhere to install to.
    EXPECT_EQ(home, (Home{m.downloads, std::nullopt}));
#else
    ASSERT_TRUE(home.offer);
    EXPECT_EQ(home.offer->dir, m.install);
#endif
}

TEST(ResolveHome, TheInstalledFileItselfIsRecognisedWhateverTheSpelling) {
    Machine m;
    fs::create_directories(m.install);
    write_text(m.install / kLauncherFileName, "launcher");
    // The variable written with "/" doubled and a trailing separator still names that folder.
    ScopedEnv local("LOCALAPPDATA", m.local.string() + "//");
    EXPECT_EQ(resolve_home(m.install / kLauncherFileName, std::nullopt),
              (Home{m.install, std::nullopt}));
    // A folder that does not exist is compared by its text, in any letter case.
    ScopedEnv ghost("LOCALAPPDATA", "/NoSuch/Ghost");
    EXPECT_EQ(resolve_home("/nosuch/ghost/TESSOVAR/x", std::nullopt),
              (Home{"/nosuch/ghost/TESSOVAR", std::nullopt}));
}

TEST(ResolveHome, ALibraryBesideTheFileMakesItPortable) {
    Machine m;
    fs::create_directories(m.downloads / "versions");
    fs::create_directories(m.install / "versions");
    EXPECT_EQ(resolve_home(m.downloaded, std::nullopt), (Home{m.downloads, std::nullopt}));
}

TEST(ResolveHome, ALinkedVersionsFolderDoesNotMakeItPortable) {
    Machine m;
    fs::create_directories(m.dir / "elsewhere");
    if (!folder_link(m.dir / "elsewhere", m.downloads / "versions")) {
        GTEST_SKIP() << "no symbolic link can be made here";
    }
    EXPECT_TRUE(resolve_home(m.downloaded, std::nullopt).offer);
}

TEST(ResolveHome, AnExistingInstallationIsUsed) {
    {
        Machine m;
        fs::create_directories(m.install / "versions");
        EXPECT_EQ(resolve_home(m.downloaded, std::nullopt), (Home{m.install, std::nullopt}));
    }
    {
        Machine m;
        write_text(m.install / kLauncherFileName, "launcher");
        EXPECT_EQ(resolve_home(m.downloaded, std::nullopt), (Home{m.install, std::nullopt}));
    }
    {
        Machine m;
        fs::create_directories(m.install / kLauncherFileName);  // a folder is not the launcher
        EXPECT_TRUE(resolve_home(m.downloaded, std::nullopt).offer);
    }
}

TEST(ResolveHome, UnknownOwnPathUsesAnEmptyRoot) {
    Machine m;
    Home home = resolve_home({}, std::nullopt);
    EXPECT_EQ(home.root, fs::path());
    ASSERT_TRUE(home.offer);
    EXPECT_EQ(home.offer->source, fs::path());
}

TEST(FolderKey, NormalisesSeparatorsAndCase) {
    using platform::utf8_path;
    EXPECT_EQ(folder_key(utf8_path("/No/Such/Папка/")), "\\no\\such\\папка");
#ifdef _WIN32
    EXPECT_EQ(folder_key("C:\\"), "c:");
    EXPECT_EQ(folder_key("C:/Users/../USERS/"), "c:\\users");
#else
    // Byte names that are no UTF-8 (Windows names are UTF-16 and cannot hold them).
    EXPECT_EQ(folder_key("/no/such/\xFF"), "\\no\\such\\\uFFFD");
    EXPECT_EQ(folder_key("/"), "");
#endif
}

TEST(FolderKey, FollowsLinks) {
    TempDir dir;
    fs::create_directories(dir / "Real");
    if (!folder_link(dir / "Real", dir / "link")) {
        GTEST_SKIP() << "no symbolic link can be made here";
    }
    EXPECT_EQ(folder_key(dir / "link"), folder_key(dir / "Real"));
}

}  // namespace
}  // namespace tessovar::core
