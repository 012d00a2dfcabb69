#include <gtest/gtest.h>
#include <sys/stat.h>

#include "library/install.hpp"
#include "library/json_io.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "library/tests/fixture.hpp"
#include "library/versions.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using tessovar::testing::names_in;
using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::make_version;
using testing::put_object;
namespace fs = std::filesystem;

struct InstallTest : ::testing::Test {
    TempDir dir;
    fs::path root = dir / "lib";
    void SetUp() override { ASSERT_TRUE(Library::open(root.string())); }

    Version two_file_version(const std::string& id, const std::string& game_text = "game") {
        return make_version(id,
                            {put_object(root, "bin/game", game_text),
                             put_object(root, "data/world.txt", "terrain")},
                            "bin/game");
    }
    std::vector<std::string> runtime_entries() { return names_in(root / "runtime"); }
};

TEST_F(InstallTest, InstallingTwiceLeavesOnlyTheRuntimeFolderAndTheRecord) {
    ASSERT_TRUE(install_version(root, two_file_version("1.0", "first")));
    Version second = two_file_version("1.0", "second");
    second.title = "Снова";
    ASSERT_TRUE(install_version(root, second));

    EXPECT_EQ(runtime_entries(), std::vector<std::string>{"1.0"});
    EXPECT_EQ(read_text(root / "runtime" / "1.0" / "bin" / "game"), "second");
    EXPECT_EQ(read_text(root / "runtime" / "1.0" / "data" / "world.txt"), "terrain");
    EXPECT_EQ(load_version(version_file(root, "1.0")), second);
    // Hard links: the runtime file is the object itself.
    EXPECT_TRUE(fs::equivalent(root / "runtime" / "1.0" / "bin" / "game",
                               *object_path(root, second.files[0].sha256)));
}

TEST_F(InstallTest, TheGameFileBecomesExecutable) {
    ASSERT_TRUE(install_version(root, two_file_version("1.0")));
    auto perms = fs::status(root / "runtime" / "1.0" / "bin" / "game").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    auto data = fs::status(root / "runtime" / "1.0" / "data" / "world.txt").permissions();
    EXPECT_EQ(data & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(InstallTest, AMissingObjectKeepsThePreviousVersion) {
    Version first = two_file_version("1.0", "first");
    ASSERT_TRUE(install_version(root, first));
    Version broken = two_file_version("1.0", "second");
    const std::string absent(64, 'f');
    broken.files.push_back(FileRef{"extra", 1, absent});

    EXPECT_EQ(install_version(root, broken).error(), LibraryError::missing_object(absent));
    EXPECT_EQ(runtime_entries(), std::vector<std::string>{"1.0"});
    EXPECT_EQ(read_text(root / "runtime" / "1.0" / "bin" / "game"), "first");
    EXPECT_EQ(load_version(version_file(root, "1.0")), first);
}

TEST_F(InstallTest, RunMustBeOneOfTheFiles) {
    Version version = two_file_version("1.0");
    version.run = "bin/other";
    EXPECT_EQ(install_version(root, version).error(),
              LibraryError::missing_game(root / "runtime" / "1.0.part" / "bin" / "other"));
    EXPECT_TRUE(runtime_entries().empty());

    Version no_files = make_version("2.0", {}, "game");
    EXPECT_EQ(install_version(root, no_files).error(),
              LibraryError::missing_game(root / "runtime" / "2.0.part" / "game"));
}

TEST_F(InstallTest, ChecksComeFirstAndNameTheRecordPath) {
    Version bad = two_file_version("1.0");
    bad.run = "../escape";
    EXPECT_EQ(install_version(root, bad).error(),
              LibraryError::run_outside(version_file(root, "1.0"), "../escape"));
}

TEST_F(InstallTest, LeftoversOfAnInterruptedInstallAreDiscarded) {
    write_text(root / "runtime" / "1.0.part" / "junk", "half");
    write_text(root / "runtime" / "1.0.old" / "junk", "old");
    ASSERT_TRUE(install_version(root, two_file_version("1.0")));
    EXPECT_EQ(runtime_entries(), std::vector<std::string>{"1.0"});
    EXPECT_FALSE(fs::exists(root / "runtime" / "1.0" / "junk"));
}

TEST_F(InstallTest, CopiesWhereHardLinksAreImpossible) {
    // The runtime folder on another file system: every link crosses devices and fails.
    const fs::path shm = "/dev/shm";
    struct stat a {}, b {};
    if (::stat(shm.c_str(), &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 ||
        a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system to install onto";
    }
    TempDir other_base;  // only for a unique name
    fs::path elsewhere = shm / other_base.path().filename();
    fs::create_directories(elsewhere);
    fs::remove(root / "runtime");
    fs::create_directory_symlink(elsewhere, root / "runtime");

    Version version = two_file_version("1.0", "copied");
    auto installed = install_version(root, version);
    EXPECT_TRUE(installed) << installed.error().message();
    EXPECT_EQ(read_text(root / "runtime" / "1.0" / "bin" / "game"), "copied");
    EXPECT_FALSE(fs::equivalent(root / "runtime" / "1.0" / "bin" / "game",
                                *object_path(root, version.files[0].sha256)));
    fs::remove_all(elsewhere);
}

TEST_F(InstallTest, PruneRefusesWhileAVersionFileIsDamaged) {
    ASSERT_TRUE(install_version(root, two_file_version("1.0")));
    FileRef orphan = put_object(root, "x", "nobody uses me");
    write_text(root / "versions" / "2.0.json", "{ damaged");
    EXPECT_EQ(prune_objects(root), std::size_t{0});
    EXPECT_TRUE(has_object(root, orphan.sha256));
}

TEST_F(InstallTest, PruneRemovesUnusedObjectsAndEmptiesStaging) {
    Version version = two_file_version("1.0");
    ASSERT_TRUE(install_version(root, version));
    FileRef orphan = put_object(root, "x", "nobody uses me");
    write_text(root / "objects" / "zz" / "not-a-hash", "junk");
    write_text(root / "staging" / "download.part", "half");

    EXPECT_EQ(prune_objects(root), std::size_t{2});
    EXPECT_FALSE(has_object(root, orphan.sha256));
    EXPECT_FALSE(fs::exists(root / "objects" / "zz")) << "emptied shards go";
    for (const FileRef& used : version.files) {
        EXPECT_TRUE(has_object(root, used.sha256));
    }
    EXPECT_TRUE(fs::is_empty(root / "staging"));
}

TEST_F(InstallTest, PruneFailsOnAPlainFileAmongTheShards) {
    write_text(root / "objects" / "stray", "x");
    EXPECT_EQ(prune_objects(root).error().kind, LibraryError::Kind::Io);
}

}  // namespace
}  // namespace tessovar::library
