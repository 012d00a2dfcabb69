// Kills installations and backups at random moments and checks that the library and the
// worlds are still whole afterwards.
#include <gtest/gtest.h>
#ifdef _WIN32
#include "library/json_io.hpp"
#include "platform/process.hpp"
#include "tests/support/child.hpp"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/install.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "library/tests/fixture.hpp"
#include "library/versions.hpp"
#include "library/worlds.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::snapshot_tree;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
namespace fs = std::filesystem;

constexpr int kKills = 40;

#ifdef _WIN32
// Starts the crash worker (built beside the tests) with `args` and a file it creates once it
// starts working, lets it work for a random moment, then ends it with TerminateProcess.
void run_and_kill(std::mt19937& random, const fs::path& ready, std::vector<std::string> args) {
    args.push_back(platform::utf8_text(ready));
    tessovar::testing::Child worker(
        {.program = platform::executable_path()->parent_path() / "library_test_crash_worker.exe",
         .args = args});
    // Starting a process takes long and varies: the moment counts from the work's start.
    while (!fs::exists(ready) && !worker.wait_for(std::chrono::milliseconds(0))) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::uniform_int_distribution<int> delay(0, 40000);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    worker.kill();
    std::error_code ignored;
    fs::remove(ready, ignored);
}
#else
// Starts `work` in a child, lets it run for a random moment, then kills it with SIGKILL.
template <class Work>
void run_and_kill(std::mt19937& random, Work work) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work();
        ::_exit(0);
    }
    std::uniform_int_distribution<int> delay(0, 40000);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}
#endif

// Versions of many files, so that a kill lands inside the work more often than not. They
// share their data files and differ in the game file.
std::vector<Version> many_versions(const fs::path& root, int count) {
    std::vector<FileRef> data;
    for (int i = 0; i < 150; ++i) {
        data.push_back(testing::put_object(
            root, "data/" + std::to_string(i % 7) + "/f" + std::to_string(i), std::to_string(i)));
    }
    std::vector<Version> versions;
    for (int number = 0; number < count; ++number) {
        std::vector<FileRef> files = data;
        files.push_back(testing::put_object(root, "bin/game", "game " + std::to_string(number)));
        versions.push_back(
            testing::make_version("1." + std::to_string(number), std::move(files), "bin/game"));
    }
    return versions;
}

// Every file of `version` is in `folder` with its recorded content.
void expect_files_match(const fs::path& folder, const Version& version) {
    for (const FileRef& entry : version.files) {
        auto id = hash_file(folder / *entry_path(entry));
        ASSERT_TRUE(id) << folder << " misses " << entry.path;
        EXPECT_EQ(id->sha256, entry.sha256) << folder << " " << entry.path;
    }
}

void expect_runtime_matches(const fs::path& root, const Version& version) {
    expect_files_match(root / "runtime" / version.id, version);
}

// Whether the file system under `folder` exchanges two folders in one step.
bool exchange_works(const fs::path& folder) {
    fs::create_directories(folder / "probe-a");
    fs::create_directories(folder / "probe-b");
    bool works = platform::exchange(folder / "probe-a", folder / "probe-b").has_value();
    fs::remove(folder / "probe-a");
    fs::remove(folder / "probe-b");
    return works;
}

TEST(CrashSafety, KilledInstallationsNeverLeaveAHalfBuiltVersion) {
    TempDir dir;
    fs::path root = dir / "lib";
    ASSERT_TRUE(Library::open(root));
    const bool exchanges = exchange_works(root / "runtime");
    std::mt19937 random(20261213);
    const std::vector<Version> versions = many_versions(root, kKills / 2);
    std::map<std::string, Version> planned;
    int interrupted = 0;
    for (int round = 0; round < kKills; ++round) {
        // Alternate between a new version and a reinstall of the previous one.
        const Version& version = versions[static_cast<std::size_t>(round / 2)];
        planned[version.id] = version;
#ifdef _WIN32
        ASSERT_TRUE(write_json(dir / "planned.json", version));
        run_and_kill(
            random, dir / "ready",
            {"install", platform::utf8_text(root), platform::utf8_text(dir / "planned.json")});
#else
        run_and_kill(random, [&] { (void)install_version(root, version); });
#endif

        auto list = list_versions(root);
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->errors.empty());
        for (const Version& listed : list->versions) {
            EXPECT_EQ(listed, planned.at(listed.id));
            // Only this round's version was touched; the others were checked in their rounds.
            if (listed.id != version.id) {
                continue;
            }
            // Where the folders are exchanged in one step, a listed version always has its
            // folder. Where two renames stand in for the exchange, a reinstall killed between
            // them leaves the previous folder, complete, as ID.old and none as ID; the next
            // installation puts ID back (checked below).
            fs::path old = root / "runtime" / (listed.id + ".old");
            if (!exchanges && !entry_exists(root / "runtime" / listed.id) && entry_exists(old)) {
                expect_files_match(old, listed);
            } else {
                expect_runtime_matches(root, listed);
            }
        }
        if (entry_exists(root / "runtime" / (version.id + ".part")) ||
            entry_exists(root / "runtime" / (version.id + ".old")) ||
            !entry_exists(version_file(root, version.id))) {
            ++interrupted;
        }
        // The next installation of the same version cleans up whatever the kill left.
        ASSERT_TRUE(install_version(root, version));
        EXPECT_FALSE(entry_exists(root / "runtime" / (version.id + ".part")));
        EXPECT_FALSE(entry_exists(root / "runtime" / (version.id + ".old")));
        expect_runtime_matches(root, version);
    }
    // Otherwise the kills all came too late and nothing was tested.
    EXPECT_GT(interrupted, 0);
    std::printf("%d of %d installations were interrupted\n", interrupted, kKills);
}

#ifndef _WIN32
// Windows cannot exchange two folders in one step: a reinstall has a moment without one.
TEST(CrashSafety, AVersionBeingReinstalledNeverGoesMissing) {
    TempDir dir;
    fs::path root = dir / "lib";
    ASSERT_TRUE(Library::open(root));
    if (!exchange_works(root / "runtime")) {
        GTEST_SKIP() << "this file system cannot exchange two folders in one step";
    }
    const Version version = testing::make_version(
        "1.0",
        {testing::put_object(root, "bin/game", "game"), testing::put_object(root, "data/a", "a")},
        "bin/game");
    ASSERT_TRUE(install_version(root, version));
    const fs::path live = root / "runtime" / version.id;

    // A child reinstalls the version again and again while this process looks for its folder,
    // the way a launch started meanwhile would.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int round = 0; round < 200; ++round) {
            if (!install_version(root, version)) {
                ::_exit(1);
            }
        }
        ::_exit(0);
    }
    int missing = 0;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        missing += is_folder(live) ? 0 : 1;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(missing, 0);
}
#endif

TEST(CrashSafety, KilledBackupsNeverTouchTheWorldsNorLookComplete) {
    TempDir dir;
    fs::path saves = dir / "saves";
    fs::path backups = dir / "backups";
    fs::create_directories(backups);
    for (int world = 0; world < 3; ++world) {
        for (int region = 0; region < 60; ++region) {
            write_text(saves / platform::utf8_path("Мир " + std::to_string(world)) / "region" /
                           ("r." + std::to_string(region)),
                       std::string(4096, static_cast<char>('a' + region % 26)));
        }
        write_text(saves / platform::utf8_path("Мир " + std::to_string(world)) / "world.dat",
                   "level");
        // Written "later" than any backup stamp, so every round copies afresh.
        testing::set_mtime(
            saves / platform::utf8_path("Мир " + std::to_string(world)) / "world.dat", 4000000000);
    }
    const auto worlds = snapshot_tree(saves);
    std::mt19937 random(7);
    int partial = 0;
    for (int round = 0; round < kKills; ++round) {
#ifdef _WIN32
        run_and_kill(random, dir / "ready",
                     {"backup", platform::utf8_text(saves), platform::utf8_text(backups),
                      std::to_string(round)});
#else
        run_and_kill(random, [&] {
            for (int i = 0;; ++i) {
                (void)backup_worlds(saves, backups, std::to_string(round) + "-" + std::to_string(i),
                                    3);
            }
        });
#endif
        EXPECT_EQ(snapshot_tree(saves), worlds);
        // Each backup clears what earlier ones left: one kill leaves one leftover at most.
        int leftovers = 0;
        for (const auto& entry : fs::directory_iterator(backups)) {
            if (entry.path().filename().string().ends_with(".part")) {
                ++leftovers;
                continue;
            }
            ASSERT_TRUE(parse_backup_name(entry.path())) << entry.path();
            EXPECT_EQ(snapshot_tree(entry.path()), worlds) << entry.path() << " is not complete";
        }
        EXPECT_LE(leftovers, 1) << "round " << round;
        partial += leftovers;
    }
    EXPECT_GT(partial, 0) << "no kill landed inside a copy or a removal";
}

}  // namespace
}  // namespace tessovar::library
