/*
 * Exercises install_version and prune_objects on a library opened fresh in a temporary folder for
 * each test. Versions are built from objects that the fixture puts into the content store, so two
 * versions made from the same texts share objects. Installs lay the files out under runtime/<id>,
 * as hard links to the objects or as copies where links cannot cross devices. The checks cover
 * what ends up in the runtime folder, the version record and the store, and the file modes or
 * read-only attribute each platform gives. They also check that a refused install keeps the
 * previous runtime folder and record and leaves no staging folder, and that prune removes links
 * out of the store instead of following them.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/win32_support.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>

#include "library/file_ops.hpp"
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

// Each test gets its own TempDir, and root is declared after dir because its initializer reads
// dir. A failed Library::open stops the test in SetUp, before any object is put into the store.
struct InstallTest : ::testing::Test {
    TempDir dir;
    fs::path root = dir / "lib";
    void SetUp() override { ASSERT_TRUE(Library::open(root)); }

    // Two files: the run entry bin/game, whose text the caller varies, and data/world.txt, always
    // "terrain". Versions made with the same game_text have identical file lists, and differing
    // game_text still leaves the data object shared, which the replace and wrong-length tests
    // depend on.
    Version two_file_version(const std::string& id, const std::string& game_text = "game") {
        return make_version(id,
                            {put_object(root, "bin/game", game_text),
                             put_object(root, "data/world.txt", "terrain")},
                            "bin/game");
    }
    // Names directly under runtime, so a leftover such as an id.part or id.old folder would show
    // up next to the installed ids.
    std::vector<std::string> runtime_entries() { return names_in(root / "runtime"); }
};

// The same id is installed twice: the second install replaces the folder's contents and the
// record, including the non-ASCII title, instead of adding a second folder.
TEST_F(InstallTest, InstallingTwiceLeavesOnlyTheRuntimeFolderAndTheRecord) {
    ASSERT_TRUE(install_version(root, two_file_version("1.0", "first")));
    Version second = two_file_version("1.0", "second");
    second.title = "Снова";
    ASSERT_TRUE(install_version(root, second));

    EXPECT_EQ(runtime_entries(), std::vector<std::string>{"1.0"});
    EXPECT_EQ(read_text(root / "runtime" / "1.0" / "bin" / "game"), "second");
    EXPECT_EQ(read_text(root / "runtime" / "1.0" / "data" / "world.txt"), "terrain");
    // Comparing the whole loaded record catches a record left from the first install, which
    // differs in its title and its game object.
    EXPECT_EQ(load_version(version_file(root, "1.0")), second);
    // Hard links: the runtime file is the object itself.
    EXPECT_TRUE(fs::equivalent(root / "runtime" / "1.0" / "bin" / "game",
                               *object_path(root, second.files[0].sha256)));
}

#ifdef _WIN32
// A failed attribute query counts as not read-only, so a missing runtime file fails the
// expectation instead of passing it.
bool read_only(const fs::path& file) {
    DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Whether the system refuses writing to a file with the read-only attribute. Wine keeps the
// attribute as the file's POSIX mode, which root ignores.
bool read_only_holds(const fs::path& probe) {
    // The probe is made read-only, opened for appending with no sharing, and set back to normal
    // before the result is read, so the probe itself is not left read-only in the temporary
    // folder.
    write_text(probe, "x");
    ::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_READONLY);
    platform::win32::Handle opened(
        ::CreateFileW(probe.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Any failure of the open counts as the attribute being enforced, not only access denied.
    return !opened.ok();
}

// Windows has no executable bit: every laid-out file is read-only, the game's as any other.
TEST_F(InstallTest, EveryFileIsReadOnly) {
    ASSERT_TRUE(install_version(root, two_file_version("1.0")));
    for (const char* file : {"bin/game", "data/world.txt"}) {
        // The file name is streamed on failure so the message shows which of the two lacks the
        // attribute.
        EXPECT_TRUE(read_only(root / "runtime" / "1.0" / file)) << file;
    }
}

// What a game may do in its own folder. The read-only attribute belongs to the file, not to a
// name of it, so on Windows a game can neither write through nor rename over a shared file.
TEST_F(InstallTest, AGameCannotWriteThroughItsFilesNorReplaceThem) {
    Version first = two_file_version("1.0");
    Version second = two_file_version("2.0");  // shares both objects with the first
    // Installing both gives the runtime files of 1.0 and 2.0 and the store object as names of one
    // file, which is what the read-only attribute must protect.
    ASSERT_TRUE(install_version(root, first));
    ASSERT_TRUE(install_version(root, second));
    const fs::path data = root / "runtime" / "1.0" / "data" / "world.txt";
    const fs::path fresh = root / "runtime" / "1.0" / "data" / "new.txt";
    // The probe runs after both installs and before any write attempt, so a skipped run has
    // changed nothing in the library.
    if (!read_only_holds(dir / "probe")) {
        GTEST_SKIP() << "this system lets a read-only file be written (Wine run as root)";
    }

    // An append request with read sharing must be refused with ERROR_ACCESS_DENIED rather than a
    // sharing error, so the refusal comes from the attribute.
    platform::win32::Handle appended(::CreateFileW(data.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(appended.ok());
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_ACCESS_DENIED});
    // A new file is written next to the shared one and then moved over it with replacement; the
    // read-only target makes the move fail.
    write_text(fresh, "mine");
    EXPECT_FALSE(::MoveFileExW(fresh.c_str(), data.c_str(), MOVEFILE_REPLACE_EXISTING));
    // All three names of the shared file, the 1.0 and 2.0 runtime entries and the store object,
    // still read terrain.
    EXPECT_EQ(read_text(data), "terrain");
    EXPECT_EQ(read_text(root / "runtime" / "2.0" / "data" / "world.txt"), "terrain");
    EXPECT_EQ(read_text(*object_path(root, first.files[1].sha256)), "terrain");
}
#else
// On POSIX the run file gains the owner's execute bit and a plain data file does not.
TEST_F(InstallTest, TheGameFileBecomesExecutable) {
    ASSERT_TRUE(install_version(root, two_file_version("1.0")));
    auto perms = fs::status(root / "runtime" / "1.0" / "bin" / "game").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    auto data = fs::status(root / "runtime" / "1.0" / "data" / "world.txt").permissions();
    EXPECT_EQ(data & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(InstallTest, EveryProgramAmongTheFilesIsExecutable) {
    // Five files: a shell script as the run entry, one starting with the ELF magic, a second
    // script that is not the run entry, a text file and an empty file. The ELF literal is split
    // after \x7F because a hex escape would also swallow the E, and its length 8 is given because
    // it holds a NUL.
    Version version = make_version(
        "1.0",
        {put_object(root, "bin/start.sh", "#!/bin/sh\nexec ./bin/game\n"),
         put_object(root, "bin/game",
                    std::string("\x7F"
                                "ELF\x02\x01\x01\x00",
                                8)),
         put_object(root, "bin/tool", "#!/usr/bin/env python3\n"),
         put_object(root, "data/world.txt", "terrain"), put_object(root, "data/empty", "")},
        "bin/start.sh");
    ASSERT_TRUE(install_version(root, version));
    struct Case {
        std::string path;
        fs::perms mode;
    };
    // Expected modes are 0555 for the three programs, bin/tool included although it is not the run
    // entry, so more than the run entry is marked executable; 0444 for the rest, the empty file
    // included. No file keeps a write bit.
    const Case cases[] = {
        {"bin/start.sh", fs::perms(0555)}, {"bin/game", fs::perms(0555)},
        {"bin/tool", fs::perms(0555)},     {"data/world.txt", fs::perms(0444)},
        {"data/empty", fs::perms(0444)},
    };
    for (const Case& c : cases) {
        // Modes are compared whole, so a stray write or group bit fails as well as a missing
        // execute bit.
        EXPECT_EQ(fs::status(root / "runtime" / "1.0" / c.path).permissions(), c.mode) << c.path;
    }
}

TEST_F(InstallTest, AGameCannotWriteThroughItsFilesButMayReplaceThem) {
    Version first = two_file_version("1.0");
    Version second = two_file_version("2.0");  // shares both objects with the first
    ASSERT_TRUE(install_version(root, first));
    ASSERT_TRUE(install_version(root, second));
    const fs::path data = root / "runtime" / "1.0" / "data" / "world.txt";
    const fs::path fresh = root / "runtime" / "1.0" / "data" / "new.txt";
    // The whole temporary tree changes owner first, so the unprivileged run below may write in the
    // version's folder but still meets the files' read-only mode.
    tessovar::testing::give_to_unprivileged(dir.path());

    // What a game may do in its own folder, run without root's right to ignore permissions.
    std::string outcome = tessovar::testing::as_unprivileged([&] {
        std::string text;
        // Appending needs write permission on the file itself, which its mode withholds; only
        // EACCES counts as the expected refusal.
        int appended = ::open(data.c_str(), O_WRONLY | O_APPEND);
        text += appended < 0 && errno == EACCES ? "append refused;" : "appended;";
        // Should the append get through, it really writes, so the content checks below would show
        // the damage too.
        if (appended >= 0) {
            (void)!::write(appended, "more", 4);
            ::close(appended);
        }
        // O_EXCL makes sure the file is new; creating it needs write permission only on the
        // folder, which the change of ownership gave.
        int made = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        text += made >= 0 && ::write(made, "mine", 4) == 4 ? "created;" : "not created;";
        ::close(made);
        // rename replaces the folder entry for data and needs no write permission on the file, so
        // it succeeds.
        text += ::rename(fresh.c_str(), data.c_str()) == 0 ? "replaced" : "not replaced";
        return text;
    });
    EXPECT_EQ(outcome, "append refused;created;replaced");
    // Only 1.0's name now reads mine: the 2.0 runtime file and the store object still hold
    // terrain, since rename moved a name and wrote nothing through the shared file.
    EXPECT_EQ(read_text(data), "mine");
    EXPECT_EQ(read_text(root / "runtime" / "2.0" / "data" / "world.txt"), "terrain");
    EXPECT_EQ(read_text(*object_path(root, first.files[1].sha256)), "terrain");
}
#endif

// A stored object whose length no longer matches its record is treated as missing, so the install
// of 2.0, which shares that object, is refused.
TEST_F(InstallTest, AnObjectOfTheWrongLengthIsNotLaidOut) {
    Version first = two_file_version("1.0", "first");
    ASSERT_TRUE(install_version(root, first));
    Version second = two_file_version("2.0", "second");
    // A game appended to a file it shipped, before objects were read-only.
    const fs::path object = *object_path(root, first.files[1].sha256);
    // Objects are kept without a write bit, so one is added before the write.
    fs::permissions(object, fs::perms::owner_write, fs::perm_options::add);
    write_text(object, "terrain and more");

    // The error names the hash of the grown object, and neither a 2.0 runtime folder nor a 2.0
    // record is left; 1.0 stays as it was.
    EXPECT_EQ(install_version(root, second).error(),
              LibraryError::missing_object(first.files[1].sha256));
    EXPECT_EQ(runtime_entries(), std::vector<std::string>{"1.0"});
    EXPECT_FALSE(fs::exists(version_file(root, "2.0")));
}

TEST_F(InstallTest, TwoEntriesOnOneFileNeverWriteThroughTheFirst) {
    // The second entry lands where the first one already is: named twice, or cut short by a
    // NUL where the system reads the name.
    struct Case {
        std::string second_path;
    };
    // The second path is 16 bytes: data/world.txt, a NUL and an x, so a length is given to keep
    // the NUL in the string.
    const Case cases[] = {{"data/world.txt"}, {std::string("data/world.txt\0x", 16)}};
    for (const Case& c : cases) {
        Version version = two_file_version("1.0");
        // Its content differs from terrain, so a write through the first entry would show in the
        // terrain object.
        FileRef other = put_object(root, c.second_path, "overwritten");
        version.files.push_back(other);
        const std::string terrain = version.files[1].sha256;

        // The refusal is bad_file naming the record path and the second path exactly as given.
        EXPECT_EQ(install_version(root, version).error(),
                  LibraryError::bad_file(version_file(root, "1.0"), c.second_path));
        // Neither object changes and runtime stays empty, so nothing of the refused 1.0 carries
        // into the next case.
        EXPECT_EQ(read_text(*object_path(root, terrain)), "terrain");
        EXPECT_EQ(read_text(*object_path(root, other.sha256)), "overwritten");
        EXPECT_TRUE(runtime_entries().empty());
    }
}

// Also when the missing file would sit under a file already laid out: the store is asked
// before any folder is made for it.
TEST_F(InstallTest, AMissingObjectKeepsThePreviousVersion) {
    Version first = two_file_version("1.0", "first");
    ASSERT_TRUE(install_version(root, first));
    // The second extra path would nest under data/world.txt, which the new version lays out as a
    // file.
    for (std::string extra : {"extra", "data/world.txt/extra"}) {
        Version broken = two_file_version("1.0", "second");
        // A 64-character name of f's shaped like a hash that was never put into the store; the
        // FileRef claims one byte.
        const std::string absent(64, 'f');
        broken.files.push_back(FileRef{extra, 1, absent});

        // Each case is refused as a missing object, and the runtime folder, the first game's text
        // and the record are still those of the first install.
        EXPECT_EQ(install_version(root, broken).error(), LibraryError::missing_object(absent))
            << extra;
        EXPECT_EQ(runtime_entries(), std::vector<std::string>{"1.0"});
        EXPECT_EQ(read_text(root / "runtime" / "1.0" / "bin" / "game"), "first");
        EXPECT_EQ(load_version(version_file(root, "1.0")), first);
    }
}

// The run path is looked up inside the staging folder id.part, which the error names; that staging
// folder is then removed, so runtime stays empty.
TEST_F(InstallTest, RunMustBeOneOfTheFiles) {
    Version version = two_file_version("1.0");
    version.run = "bin/other";
    EXPECT_EQ(install_version(root, version).error(),
              LibraryError::missing_game(root / "runtime" / "1.0.part" / "bin" / "other"));
    EXPECT_TRUE(runtime_entries().empty());

    // An empty file list is refused the same way, since run names no file.
    Version no_files = make_version("2.0", {}, "game");
    EXPECT_EQ(install_version(root, no_files).error(),
              LibraryError::missing_game(root / "runtime" / "2.0.part" / "game"));
}

// A run path that leaves the version folder is refused as run_outside with the record path, ahead
// of any object or layout check.
TEST_F(InstallTest, ChecksComeFirstAndNameTheRecordPath) {
    Version bad = two_file_version("1.0");
    bad.run = "../escape";
    EXPECT_EQ(install_version(root, bad).error(),
              LibraryError::run_outside(version_file(root, "1.0"), "../escape"));
}

// Leftover id.part and id.old folders are cleared, so the junk file reaches neither the final
// folder nor the runtime listing.
TEST_F(InstallTest, LeftoversOfAnInterruptedInstallAreDiscarded) {
    write_text(root / "runtime" / "1.0.part" / "junk", "half");
    write_text(root / "runtime" / "1.0.old" / "junk", "old");
    ASSERT_TRUE(install_version(root, two_file_version("1.0")));
    EXPECT_EQ(runtime_entries(), std::vector<std::string>{"1.0"});
    EXPECT_FALSE(fs::exists(root / "runtime" / "1.0" / "junk"));
}

#ifndef _WIN32
// Another file system at hand: /dev/shm.
TEST_F(InstallTest, CopiesWhereHardLinksAreImpossible) {
    // The runtime folder on another file system: every link crosses devices and fails.
    const fs::path shm = "/dev/shm";
    // The st_dev values are compared: equal devices mean no link would cross, so the case cannot
    // be shown and is skipped; a failed stat skips too.
    struct stat a {
    }, b{};
    if (::stat(shm.c_str(), &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 ||
        a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system to install onto";
    }
    TempDir other_base;  // only for a unique name
    fs::path elsewhere = shm / other_base.path().filename();
    fs::create_directories(elsewhere);
    // The runtime folder is replaced by a symbolic link to the folder on /dev/shm, so every
    // runtime path lies on another device than the store.
    fs::remove(root / "runtime");
    fs::create_directory_symlink(elsewhere, root / "runtime");

    // Install must succeed by copying: the runtime file has the object's text but is not the same
    // file as the object.
    Version version = two_file_version("1.0", "copied");
    auto installed = install_version(root, version);
    EXPECT_TRUE(installed) << installed.error().message();
    EXPECT_EQ(read_text(root / "runtime" / "1.0" / "bin" / "game"), "copied");
    EXPECT_FALSE(fs::equivalent(root / "runtime" / "1.0" / "bin" / "game",
                                *object_path(root, version.files[0].sha256)));
    // The folder on /dev/shm lies outside both TempDirs, so it is removed here.
    fs::remove_all(elsewhere);
}
#endif

// A record that cannot be read leaves the set of used objects unknown, so prune removes nothing
// and reports zero, and the orphan stays.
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
    // Three leftovers: an object no version uses, a file in shard zz whose name is not a hash, and
    // a half download in staging.
    write_text(root / "objects" / "zz" / "not-a-hash", "junk");
    write_text(root / "staging" / "download.part", "half");

    // All three go, yet the reported count is two; the used objects stay, and a shard emptied by
    // the prune is removed with its contents.
    EXPECT_EQ(prune_objects(root), std::size_t{2});
    EXPECT_FALSE(has_object(root, orphan.sha256));
    EXPECT_FALSE(fs::exists(root / "objects" / "zz")) << "emptied shards go";
    for (const FileRef& used : version.files) {
        EXPECT_TRUE(has_object(root, used.sha256));
    }
    EXPECT_TRUE(fs::is_empty(root / "staging"));
}

TEST_F(InstallTest, PruneNeverFollowsALinkOutOfTheStore) {
    ASSERT_TRUE(install_version(root, two_file_version("1.0")));
    // A shard folder that is a link to a folder elsewhere, holding a file with an object's
    // name that no version uses.
    const fs::path outside = dir / "outside";
    write_text(outside / std::string(64, 'e'), "precious");
    write_text(outside / "notes.txt", "precious too");
    std::error_code no_link;
    // Symbolic links can be refused, for example on Windows without the needed privilege; the
    // error is caught and the case skipped.
    fs::create_directory_symlink(outside, root / "objects" / "ee", no_link);
    if (no_link) {
        GTEST_SKIP() << "no symbolic link can be made here: " << no_link.message();
    }
    // And a link among the objects of a real shard.
    FileRef used = put_object(root, "x", "used");
    // A link named like an object, 64 f's, inside the shard of a used object, pointing at a file
    // outside the store.
    const fs::path linked_object =
        object_path(root, used.sha256)->parent_path() / std::string(64, 'f');
    fs::create_symlink(outside / "notes.txt", linked_object);
    // A snapshot of the outside tree taken before the prune shows afterwards that nothing behind
    // either link was removed or changed.
    const auto before = tessovar::testing::snapshot_tree(outside);

    ASSERT_TRUE(prune_objects(root));
    EXPECT_EQ(tessovar::testing::snapshot_tree(outside), before);
    // The link entries themselves are removed from the store.
    EXPECT_FALSE(entry_exists(root / "objects" / "ee"));
    EXPECT_FALSE(entry_exists(linked_object));
}

// A plain file where a shard folder is expected fails prune with an Io error.
TEST_F(InstallTest, PruneFailsOnAPlainFileAmongTheShards) {
    write_text(root / "objects" / "stray", "x");
    EXPECT_EQ(prune_objects(root).error().kind, LibraryError::Kind::Io);
}

}  // namespace
}  // namespace tessovar::library
