/*
 * Exercises launch on a library opened in a temporary folder, where each installed version is a
 * single game that writes its working folder into a marker, so a test can see whether and where
 * the game started. A launch records in the state the selected id and the newest version played
 * with its date. Launching a version older than that newest first backs up the worlds under saves,
 * reusing an unchanged backup. The tests check that failed backups and refusals start no game and
 * remember nothing, that a state that cannot be written still lets the game start, and that
 * another writer waits for a launch holding the library.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include "platform/win32_support.hpp"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <optional>
#include <thread>

#include "library/checks.hpp"
#include "library/install.hpp"
#include "library/json_io.hpp"
#include "library/launch.hpp"
#include "library/library.hpp"
#include "library/library_lock.hpp"
#include "library/tests/fixture.hpp"
#include "library/worlds.hpp"
#include "platform/files.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::ScopedEnv;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::game_script;
using testing::make_version;
using testing::put_object;
using testing::set_mtime;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Members are built in declaration order, so dir comes before appdata and root, whose initializers
// read it; APPDATA points into the temporary folder for as long as the fixture lives.
struct LaunchTest : ::testing::Test {
    const fs::path world_name = platform::utf8_path("Мир");
    TempDir dir;
    ScopedEnv appdata{"APPDATA", (dir / "roaming").string()};
    fs::path root = dir / "lib";
    Library library;

    void SetUp() override {
        auto opened = Library::open(root);
        ASSERT_TRUE(opened);
        // The opened library is kept, and its saves folder is where the tests put worlds.
        library = *opened;
    }

    // Installs a version whose game writes its working folder into a marker file.
    void install(const std::string& id, const std::string& date = "2026-12-01") {
        // The game text embeds this id's marker path, so each id has its own game object.
        FileRef game = put_object(root, "bin/game", game_script(marker(id)));
        Version version = make_version(id, {game}, "bin/game", date);
        auto installed = install_version(root, version);
#ifdef _WIN32
        // Windows keeps the files of a running game: a reinstall waits for the game started
        // last to end.
        tessovar::testing::eventually([&] {
            // A success or any error other than Io ends the wait, so only the case of files held
            // by a running game is retried.
            if (installed || installed.error().kind != LibraryError::Kind::Io) {
                return true;
            }
            installed = install_version(root, version);
            return false;
        });
#endif
        ASSERT_TRUE(installed) << installed.error().message();
    }
    fs::path marker(const std::string& id) {
        // One marker per id, so a test can tell which version started.
        return dir / ("started-" + id);
    }

    // Waits for the started game to report in; the launch itself does not wait for it.
    std::string started_in(const std::string& id) {
        return tessovar::testing::text_when_written(marker(id));
    }
    void add_world() {
        write_text(*library.saves / world_name / "world.dat", "blocks");
        // A fixed last-write time, so repeated calls give a world that matches by time as well as
        // by content.
        set_mtime(*library.saves / world_name / "world.dat", 1700000000);
    }
    State state() {
        // The state is dereferenced directly; callers use it only after launches that should have
        // written a loadable state.
        return *load_state(root);
    }
    std::size_t backup_count() {
        // Counts entries directly under backups, so a partial copy left behind would count as one.
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(root / "backups"), fs::directory_iterator()));
    }
};

TEST_F(LaunchTest, FirstLaunchStartsTheGameInItsFolderAndRemembersIt) {
    install("1.0");
    add_world();
    auto report = launch(library, "1.0");
    ASSERT_TRUE(report) << report.error().message();
    // An empty report: no backup and no remember_error, as nothing was played before.
    EXPECT_EQ(*report, LaunchReport{});
    // The marker holds the game's working folder followed by a newline.
    EXPECT_EQ(started_in("1.0"), (root / "runtime" / "1.0").string() + "\n");
    // The state selects 1.0 and records it as newest played, with the date the version was made
    // with.
    EXPECT_EQ(state(), (State{"1.0", Played{"1.0", "2026-12-01"}}));
    EXPECT_EQ(backup_count(), 0u);
}

// Ids compare by number, not text: 1.10 is newer than 1.9, so launching 1.9 after 1.10 takes a
// backup first.
TEST_F(LaunchTest, AnOlderVersionBacksUpFirstAndReusesAnUnchangedBackup) {
    install("1.10");
    install("1.9");
    add_world();
    ASSERT_TRUE(launch(library, "1.10"));

    auto first = launch(library, "1.9");
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->backup);
    EXPECT_TRUE(first->backup->filename().string().ends_with("-before-1.9"));
    EXPECT_EQ(read_text(*first->backup / world_name / "world.dat"), "blocks");
    // 1.9 is now selected while the newest played stays 1.10, so the next 1.9 launch is again one
    // of an older version.
    EXPECT_EQ(state(), (State{"1.9", Played{"1.10", "2026-12-01"}}));
    EXPECT_EQ(started_in("1.9"), (root / "runtime" / "1.9").string() + "\n");

    // The worlds have not changed, so the second launch returns the same backup path and no backup
    // is added.
    auto again = launch(library, "1.9");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->backup, first->backup);
    EXPECT_EQ(backup_count(), 1u);
}

// A launch is one write of the library from the backup to the remembered state: another
// writer that comes while the worlds are copied gets its turn only once the state is written.
TEST_F(LaunchTest, ASecondWriterWaitsWhileALaunchBacksUp) {
    install("1.10");
    install("1.9");
    ASSERT_TRUE(launch(library, "1.10"));
    add_world();
    // Enough files that the copy is seen under way.
    for (int i = 0; i < 3000; ++i) {
        write_text(*library.saves / world_name / ("region-" + std::to_string(i) + ".dat"), "r");
    }
    // The writer thread scans backups for a .part entry, the sign of a copy under way, and gives
    // up after 200000 scans.
    std::atomic<bool> copying{false};
    std::optional<State> seen_by_writer;
    std::thread writer([&] {
        for (int i = 0; i < 200000 && !copying; ++i) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(root / "backups", error)) {
                copying = copying || entry.path().filename().string().ends_with(".part");
            }
        }
        if (!copying) {
            return;
        }
        // Once the copy is seen, the writer takes the library lock with a 30 second limit; it gets
        // the lock only after launch has written the state, so the state it reads must already
        // select 1.9.
        auto lock = lock_library(root, 30s);
        ASSERT_TRUE(lock) << lock.error().message();
        // A state that fails to load reads as an empty State, which fails the expectation below.
        seen_by_writer = load_state(root).value_or(State{});
    });
    auto report = launch(library, "1.9");
    writer.join();
    ASSERT_TRUE(report) << report.error().message();
    ASSERT_TRUE(report->backup);
    // The join comes first so the thread cannot outlive the captured locals; if the copy ended
    // between scans, the ordering was never observed and the case is skipped.
    if (!copying) {
        GTEST_SKIP() << "the backup was over before it could be seen";
    }
    ASSERT_TRUE(seen_by_writer);
    EXPECT_EQ(*seen_by_writer, (State{"1.9", Played{"1.10", "2026-12-01"}}));
}

#ifndef _WIN32
// Links in a world are backed up as links and never followed, a FIFO is skipped: the launch
// neither hangs nor fills the disk, and the game starts. Run in a child that an alarm ends, so
// a launch that hangs fails the test instead of stopping the suite.
TEST_F(LaunchTest, LinksAndAFifoInAWorldNeitherHangNorFailTheLaunch) {
    install("1.10");
    install("1.9");
    add_world();
    ASSERT_TRUE(launch(library, "1.10"));
    const fs::path world = *library.saves / "Мир";
    // Four links that would hang or fill the disk if followed: to a folder with a large file, to
    // the file system root, to the world itself and to an endless device; plus a FIFO, whose open
    // for reading blocks without a writer.
    write_text(dir / "elsewhere" / "big", std::string(100000, 'x'));
    fs::create_directory_symlink(dir / "elsewhere", world / "link-elsewhere");
    fs::create_directory_symlink("/", world / "link-root");
    fs::create_directory_symlink(".", world / "link-self");
    fs::create_symlink("/dev/zero", world / "link-zero");
    ASSERT_EQ(::mkfifo((world / "pipe").c_str(), 0644), 0);

    // The first function runs in the child and arms a 120 second alarm; the second performs the
    // launch there and returns the backup path or an error text to the parent.
    auto child = tessovar::testing::in_child(
        [] {
            ::alarm(120);
            return 0;
        },
        [&] {
            auto report = launch(library, "1.9");
            if (!report) {
                return "failed: " + report.error().message();
            }
            return report->backup ? report->backup->string() : std::string("no backup");
        });
    // A nonzero status means the alarm or a crash ended the child.
    ASSERT_EQ(child.status, 0) << "the launch hung or crashed";
    const fs::path backup = child.text;
    // The child's text must parse as a backup name, which rules out a failure message or "no
    // backup".
    ASSERT_TRUE(parse_backup_name(backup)) << child.text;
    EXPECT_EQ(started_in("1.9"), (root / "runtime" / "1.9").string() + "\n");
    EXPECT_EQ(read_text(backup / "Мир" / "world.dat"), "blocks");
    for (const char* link : {"link-elsewhere", "link-root", "link-self", "link-zero"}) {
        // Each link is copied as a link with the same target text.
        EXPECT_TRUE(fs::is_symlink(backup / "Мир" / link)) << link;
        EXPECT_EQ(fs::read_symlink(backup / "Мир" / link), fs::read_symlink(world / link)) << link;
    }
    // symlink_status does not follow links, so neither a FIFO nor a link by that name may be in
    // the backup.
    EXPECT_FALSE(fs::exists(fs::symlink_status(backup / "Мир" / "pipe")));
}
#endif

#ifdef _WIN32
// A world file another program holds without sharing cannot be copied.
TEST_F(LaunchTest, AFailedBackupDoesNotStartTheGame) {
    install("1.10");
    install("1.9");
    add_world();
    ASSERT_TRUE(launch(library, "1.10"));
    ASSERT_FALSE(started_in("1.10").empty());
    const fs::path locked = *library.saves / world_name / "region.dat";
    write_text(locked, "region");
    // Share mode 0 denies any other open of the file while this handle is open, so the backup's
    // copy fails on it.
    platform::win32::Handle held(
        ::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.ok());
    auto report = launch(library, "1.9");
    ASSERT_FALSE(report);
    // The error names the held file and carries the system's text for a sharing violation.
    EXPECT_EQ(report.error().path, locked);
    EXPECT_EQ(report.error().message(),
              platform::path_text(locked) + ": " +
                  platform::error_text(platform::win32::error_of(ERROR_SHARING_VIOLATION)));
    EXPECT_EQ(state().selected, "1.10") << "nothing is remembered";
    EXPECT_FALSE(fs::exists(marker("1.9")));
    EXPECT_TRUE(fs::is_empty(root / "backups")) << "the partial copy is removed";
}
#else
TEST_F(LaunchTest, AFailedBackupDoesNotStartTheGame) {
    install("1.10");
    install("1.9");
    add_world();
    ASSERT_TRUE(launch(library, "1.10"));
    // The first game writes its marker while it runs; the ownership walk below must not meet it.
    ASSERT_FALSE(started_in("1.10").empty());
    const fs::path locked = *library.saves / "Мир" / "region.dat";
    write_text(locked, "region");
    // With no permission bits at all the unprivileged user cannot read the region file, so the
    // backup copy fails on it.
    fs::permissions(locked, fs::perms::none);
    tessovar::testing::give_to_unprivileged(dir.path());
    std::string message = tessovar::testing::as_unprivileged([&] {
        auto report = launch(library, "1.9");
        return report ? std::string("started") : report.error().message();
    });
    // The message is the file's path followed by the system's text for EACCES.
    EXPECT_EQ(message, locked.string() + ": Permission denied");
    // The state still selects 1.10, the 1.9 game left no marker, and the partial backup is gone.
    EXPECT_EQ(state().selected, "1.10") << "nothing is remembered";
    EXPECT_FALSE(fs::exists(marker("1.9")));
    EXPECT_TRUE(fs::is_empty(root / "backups")) << "the partial copy is removed";
}
#endif

TEST_F(LaunchTest, TheLongestIdIsBackedUpUnderItsNameAndALongerOneIsRefusedAtOnce) {
    install("2.0");
    add_world();
    ASSERT_TRUE(launch(library, "2.0"));

    // An older version, so that launching it makes a backup named after it.
    const std::string longest = "1.0-" + std::string(kMaxVersionNameLength - 4, 'x');
    // The id is 4 + (kMaxVersionNameLength - 4) characters, exactly the limit, and still installs.
    install(longest);
    auto report = launch(library, longest);
    ASSERT_TRUE(report) << report.error().message();
    ASSERT_TRUE(report->backup);
    // The backup name carries the full id after -before-, so an id at the limit still fits into
    // it.
    EXPECT_TRUE(report->backup->filename().string().ends_with("-before-" + longest));
    EXPECT_EQ(started_in(longest), (root / "runtime" / longest).string() + "\n");

    const std::string longer = longest + "x";
    // The object is stored before the snapshot, so the comparison isolates the install of the
    // longer id.
    FileRef game = put_object(root, "bin/game", game_script(marker("longer")));
    const auto before = tessovar::testing::snapshot_tree(root);
    // One character over the limit is refused as bad_name naming the record path, and the snapshot
    // shows nothing was written.
    EXPECT_EQ(install_version(root, make_version(longer, {game}, "bin/game")).error(),
              LibraryError::bad_name(version_file(root, longer), longer));
    EXPECT_EQ(tessovar::testing::snapshot_tree(root), before) << "nothing was written";
}

// Reinstalling 1.10 with a later date and launching it takes no backup, as it is not older than
// the newest played, and moves the recorded date forward.
TEST_F(LaunchTest, TheSameIdRefreshesTheDate) {
    install("1.10", "2026-01-01");
    ASSERT_TRUE(launch(library, "1.10"));
    install("1.10", "2026-02-02");
    add_world();
    auto report = launch(library, "1.10");
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->backup);
    EXPECT_EQ(state().newest_played, (Played{"1.10", "2026-02-02"}));
}

// 1.0 and 1.0.0 compare equal by number, so the date decides which is newer.
TEST_F(LaunchTest, AnEqualNumberIsNewerOnlyWithALaterDate) {
    install("1.0", "2026-05-05");
    ASSERT_TRUE(launch(library, "1.0"));
    add_world();

    install("1.0.0", "2026-05-05");
    auto same_date = launch(library, "1.0.0");
    ASSERT_TRUE(same_date);
    // With the same date 1.0.0 is not newer: a backup is taken and the newest played stays 1.0.
    EXPECT_TRUE(same_date->backup);
    EXPECT_EQ(state().newest_played, (Played{"1.0", "2026-05-05"}));

    install("1.0.0", "2026-05-06");
    auto later = launch(library, "1.0.0");
    ASSERT_TRUE(later);
    // A later date makes 1.0.0 newer, so it becomes the newest played.
    EXPECT_EQ(state().newest_played, (Played{"1.0.0", "2026-05-06"}));
}

// A state that cannot be parsed leaves the newest played unknown, so even the first launch backs
// up; afterwards the file loads as a full state.
TEST_F(LaunchTest, ADamagedStateForcesABackupAndIsRewrittenWhole) {
    install("1.0");
    add_world();
    write_text(root / "launcher.json", "{\"selected\": ");
    auto report = launch(library, "1.0");
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->backup);
    EXPECT_EQ(state(), (State{"1.0", Played{"1.0", "2026-12-01"}}));
}

// With a saves folder that holds no world, an older version takes no backup; with no saves folder
// known at all, neither does it.
TEST_F(LaunchTest, WithoutWorldsOrSavesNoBackupIsMade) {
    install("2.0");
    install("1.0");
    ASSERT_TRUE(launch(library, "2.0"));
    auto no_worlds = launch(library, "1.0");
    ASSERT_TRUE(no_worlds);
    EXPECT_FALSE(no_worlds->backup);

    library.saves.reset();
    auto no_saves = launch(library, "1.0");
    ASSERT_TRUE(no_saves);
    EXPECT_FALSE(no_saves->backup);
    EXPECT_EQ(backup_count(), 0u);
}

TEST_F(LaunchTest, RefusalsNameWhatIsWrong) {
    // A name with a path step is refused as bad_name naming its record path; an id with no record
    // fails as Io.
    EXPECT_EQ(launch(library, "../x").error(),
              LibraryError::bad_name(version_file(root, "../x"), "../x"));
    EXPECT_EQ(launch(library, "3.0").error().kind, LibraryError::Kind::Io);

    install("1.0");
    // The game file is removed from an installed version, so launch finds it missing and names the
    // runtime path.
    ASSERT_TRUE(platform::remove_file(root / "runtime" / "1.0" / "bin" / "game"));
    EXPECT_EQ(launch(library, "1.0").error(),
              LibraryError::missing_game(root / "runtime" / "1.0" / "bin" / "game"));
    EXPECT_FALSE(fs::exists(root / "launcher.json")) << "nothing is remembered";
}

#ifdef _WIN32
// A file that is no Windows program cannot start.
TEST_F(LaunchTest, AGameThatCannotStartIsAnIoError) {
    // A shell script is no Windows program, so starting it fails with an Io error naming the game
    // path, and no state file is written.
    FileRef game = put_object(root, "bin/game", "#!/bin/sh\necho not a program\n");
    ASSERT_TRUE(install_version(root, make_version("1.0", {game}, "bin/game")));
    auto report = launch(library, "1.0");
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind, LibraryError::Kind::Io);
    EXPECT_EQ(report.error().path, root / "runtime" / "1.0" / "bin" / "game");
    EXPECT_FALSE(fs::exists(root / "launcher.json"));
}
#else
TEST_F(LaunchTest, AGameThatCannotStartIsAnIoError) {
    install("1.0");
    fs::path game = root / "runtime" / "1.0" / "bin" / "game";
    // All execute bits are removed from the installed game, so starting it fails for an ordinary
    // user.
    fs::permissions(game, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);
    auto report = launch(library, "1.0");
    // root may run a file without any execute bit: then there is nothing to see here.
    if (report) {
        GTEST_SKIP() << "this user may execute files without an execute bit";
    }
    EXPECT_EQ(report.error().kind, LibraryError::Kind::Io);
    // The error carries the game path, and no state file is written.
    EXPECT_EQ(report.error().path, game);
    EXPECT_FALSE(fs::exists(root / "launcher.json"));
}
#endif

#ifdef _WIN32
// The state cannot be written (its temporary file is held by another program), yet the game
// starts: remembering is not worth a refused game.
TEST_F(LaunchTest, AStateThatCannotBeWrittenStillStartsTheGame) {
    install("1.0");
    // The state is written through launcher.json.tmp; holding that file without sharing makes the
    // write fail while the game still starts.
    write_text(root / "launcher.json.tmp", "");
    platform::win32::Handle held(::CreateFileW((root / "launcher.json.tmp").c_str(), GENERIC_READ,
                                               0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.ok());
    auto report = launch(library, "1.0");
    ASSERT_TRUE(report) << report.error().message();
    // The failure comes back as remember_error in a successful report, with the temporary file's
    // path and the sharing-violation text.
    ASSERT_TRUE(report->remember_error);
    EXPECT_EQ(report->remember_error->message(),
              (root / "launcher.json.tmp").string() + ": " +
                  platform::error_text(platform::win32::error_of(ERROR_SHARING_VIOLATION)));
    EXPECT_EQ(started_in("1.0"), (root / "runtime" / "1.0").string() + "\n");
}
#else
TEST_F(LaunchTest, AReadOnlyLibraryStillStartsTheGame) {
    install("1.0");
    // Mode 0555 on the library root keeps the unprivileged user from creating the temporary state
    // file there.
    fs::permissions(root, fs::perms(0555));
    tessovar::testing::give_to_unprivileged(dir.path());
    std::string message = tessovar::testing::as_unprivileged([&] {
        auto report = launch(library, "1.0");
        if (!report) {
            return "failed: " + report.error().message();
        }
        // The lambda turns the three outcomes into text: a failure, a remember error, or saved.
        return report->remember_error ? report->remember_error->message() : std::string("saved");
    });
    // The launch succeeds, its write error names launcher.json.tmp, and the game still ran in its
    // folder.
    EXPECT_EQ(message, (root / "launcher.json.tmp").string() + ": Permission denied");
    EXPECT_EQ(started_in("1.0"), (root / "runtime" / "1.0").string() + "\n");
}
#endif

}  // namespace
}  // namespace tessovar::library
