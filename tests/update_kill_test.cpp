// Kills the real `tessovar-tool update` with SIGKILL at random moments while it fetches a
// published build from nginx over HTTPS, stores its files, installs the version, prunes the
// store and swaps the launcher file; and kills `tessovar-tool launch` while it backs the
// worlds up. After every kill the library, the worlds and the launcher file must be whole,
// backups/ may hold one unfinished ".part" copy at most (the next backup clears it), and the
// next update must run to the end.
//
//   update_kill_test [--kills N] [--seed S] [gtest options]
//
// N updates are killed (default 10), and as many launches. ./dev kills runs hundreds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/library.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "library/worlds.hpp"
#include "tests/support/child.hpp"
#include "tests/support/nginx.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tls.hpp"
#include "tools/tool/tests/run_tool.hpp"
#include "update/manifest.hpp"

namespace tessovar {
namespace {

using testing::snapshot_tree;
using testing::TempDir;
using testing::write_text;
using tool::testing::quoted;
using tool::testing::run_tool;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int g_kills = 10;
unsigned g_seed = 20261213;

// Bytes that differ with `seed`, so that every build brings new objects.
std::string noise(std::uint64_t seed, std::size_t size) {
    std::mt19937_64 random(seed);
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t word = random();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) {
            out[i + j] = static_cast<char>(word >> (8 * j));
        }
    }
    return out;
}

// A launcher build: a script that says which build it is, padded to the size of a real
// launcher so that its swap takes as long.
std::string launcher_build(const std::string& version) {
    std::string script = "#!/bin/sh\necho launcher " + version + "\nexit 0\n";
    std::string line = "# " + std::string(1020, 'x') + "\n";
    for (int i = 0; i < 12 * 1024; ++i) {
        script += line;
    }
    return script;
}

// A running tool started without a shell, so that the signal reaches the tool itself.
testing::Child start_tool(const std::vector<std::string>& arguments, const fs::path& log) {
    return testing::Child({.program = tool::testing::tool_program(),
                           .args = arguments,
                           .output = testing::ChildOutput::Log,
                           .log = log});
}

// Whether the kill found the tool still at work.
bool kill_after(testing::Child& tool, std::chrono::microseconds delay) {
    std::this_thread::sleep_for(delay);
    bool running = !tool.wait_for(std::chrono::milliseconds(0));
    if (running) {
        tool.kill();
    }
    return running;
}

struct Timed {
    int status;
    std::chrono::microseconds took;
};

Timed run_timed(const std::vector<std::string>& arguments, const fs::path& log) {
    auto started = Clock::now();
    int status = start_tool(arguments, log).wait().status;
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    return {status, took};
}

// What a killed update had got to, read from the disk.
std::string stage_reached(const fs::path& root, const std::string& id, const fs::path& exe,
                          const std::string& old_launcher, const std::string& new_launcher) {
    std::string launcher = library::is_file(exe) ? testing::read_text(exe) : std::string();
    if (launcher == new_launcher) {
        return "5 launcher swapped in";
    }
    if (launcher != old_launcher) {
        return "4 in the launcher swap";
    }
    if (library::entry_exists(library::version_file(root, id))) {
        return "3 recorded: pruning or fetching the launcher";
    }
    if (library::entry_exists(root / "runtime" / id)) {
        return "2 runtime folder in place, no record";
    }
    if (library::entry_exists(root / "runtime" / (id + ".part"))) {
        return "1 building the runtime folder";
    }
    return "0 downloading and storing";
}

class KillLoop {
public:
    KillLoop() {
        fs::create_directories(site_);
        auto keygen = run_tool("keygen --secret " + quoted((dir_ / "release.secret").string()));
        EXPECT_EQ(keygen.status, 0) << keygen.out;
        write_text(dir_ / "keys.txt", keygen.out.substr(0, 64) + "\n");
        // The launcher file the updates replace, first as the running build.
        launchers_["0.1.3"] = launcher_build("0.1.3");
        write_text(exe_, launchers_["0.1.3"]);
        fs::permissions(exe_, fs::perms(0755));
        current_launcher_ = "0.1.3";
        make_worlds();
    }

    const fs::path& root() const { return root_; }

    std::vector<std::string> update_arguments(const testing::NginxServer& nginx) const {
        return {"update",
                "--feed",
                nginx.base_url(),
                "--root",
                root_.string(),
                "--keys",
                (dir_ / "keys.txt").string(),
                "--ca",
                certificates_.ca_cert.string(),
                "--exe",
                exe_.string()};
    }
    std::vector<std::string> launch_arguments(const std::string& id) const {
        return {"launch", "--root", root_.string(), "--id", id};
    }
    fs::path log(const std::string& name) const { return dir_ / (name + ".log"); }
    const fs::path& exe() const { return exe_; }
    std::string launcher_text(const std::string& version) const { return launchers_.at(version); }

    // Publishes game build `number` as version 1.NUMBER with launcher 0.2.NUMBER, keeping
    // only its files on the site (older builds are never fetched again).
    void publish(int number) {
        fs::path build = dir_ / "build";
        fs::remove_all(build);
        write_text(build / "bin" / "game",
                   "#!/bin/sh\n# build " + std::to_string(number) + "\nexit 0\n");
        for (int i = 0; i < 12; ++i) {
            write_text(build / "data" / "shared" / ("chunk" + std::to_string(i)),
                       noise(1000 + static_cast<std::uint64_t>(i), 32 * 1024));
        }
        for (int i = 0; i < 4; ++i) {
            write_text(
                build / "data" / ("region" + std::to_string(i)),
                noise(static_cast<std::uint64_t>(number) * 10 + static_cast<std::uint64_t>(i),
                      64 * 1024));
        }
        write_text(build / "data" / "terrain.pak",
                   noise(static_cast<std::uint64_t>(number) * 10 + 9, 768 * 1024));
        std::string id = "1." + std::to_string(number);
        std::string launcher_version = "0.2." + std::to_string(number);
        launchers_[launcher_version] = launcher_build(launcher_version);
        write_text(dir_ / "tessovar-launcher", launchers_[launcher_version]);
        auto published = run_tool("publish --site " + quoted(site_.string()) + " --secret " +
                                  quoted((dir_ / "release.secret").string()) + " --build " +
                                  quoted(build.string()) + " --version " + id +
                                  " --channel stable --run bin/game --title " +
                                  quoted("Сборка " + std::to_string(number)) + " --launcher " +
                                  quoted((dir_ / "tessovar-launcher").string()) +
                                  " --launcher-version " + launcher_version);
        ASSERT_EQ(published.status, 0) << published.out;

        auto manifest = update::parse_manifest(
            testing::read_text(site_ / "tessovar" / "stable" / "manifest.json"));
        ASSERT_TRUE(manifest) << manifest.error();
        const update::Platform& platform = manifest->platforms.at("linux-x86_64");
        expected_[id] = platform;
        std::set<std::string> needed{platform.launcher->file.sha256};
        for (const library::FileRef& file : platform.files) {
            needed.insert(file.sha256);
        }
        for (const auto& entry : fs::directory_iterator(site_ / "tessovar" / "files")) {
            if (!needed.contains(entry.path().filename().string())) {
                fs::remove(entry.path());
            }
        }
    }

    // Every rule a kill must never break; each broken one is described in `broken`.
    void check(const std::string& when, std::vector<std::string>& broken) {
        auto fail = [&](const std::string& what) { broken.push_back(when + ": " + what); };

        auto list = library::list_versions(root_);
        if (!list) {
            fail("versions cannot be listed: " + list.error().message());
            return;
        }
        for (const library::LibraryError& error : list->errors) {
            fail("unreadable record: " + error.message());
        }
        for (const library::Version& version : list->versions) {
            auto planned = expected_.find(version.id);
            if (planned == expected_.end()) {
                fail("a version never published is listed: " + version.id);
                continue;
            }
            if (version.files != planned->second.files || version.run != planned->second.run) {
                fail("the record of " + version.id + " is not the published build");
            }
            fs::path folder = root_ / "runtime" / version.id;
            if (!library::is_folder(folder)) {
                fail(version.id + " is listed without its runtime folder");
                continue;
            }
            for (const library::FileRef& entry : version.files) {
                fs::path file = folder / *library::entry_path(entry);
                if (hash_of(file) != entry.sha256) {
                    fail(version.id + " has a half-built runtime folder: " + entry.path);
                }
            }
            struct stat info {};
            if (::stat((folder / "bin" / "game").c_str(), &info) != 0 ||
                (info.st_mode & S_IXUSR) == 0) {
                fail(version.id + ": its game file does not start");
            }
        }
        // Every object holds the content its name promises.
        for (const auto& shard : fs::directory_iterator(root_ / "objects")) {
            for (const auto& object : fs::directory_iterator(shard.path())) {
                if (hash_of(object.path()) != object.path().filename().string()) {
                    fail("object with other content: " + object.path().filename().string());
                }
            }
        }
        if (auto state = library::load_state(root_); !state) {
            fail("unreadable launcher.json: " + state.error().message());
        }
        if (snapshot_tree(saves_) != worlds_) {
            fail("the worlds changed");
        }
        std::vector<std::string> leftovers;
        for (const auto& entry : fs::directory_iterator(root_ / "backups")) {
            if (library::parse_backup_name(entry.path()) &&
                snapshot_tree(entry.path()) != worlds_) {
                fail("incomplete backup: " + entry.path().filename().string());
            }
            if (std::string name = entry.path().filename().string();
                name.find("-before-") != std::string::npos && name.ends_with(".part")) {
                leftovers.push_back(name);
            }
        }
        // A kill inside a backup or its prune leaves one ".part"; the next backup clears it
        // before it starts, so they never pile up.
        leftovers_ = leftovers.size();
        if (leftovers.size() > 1) {
            std::string names;
            for (const std::string& name : leftovers) {
                names += " " + name;
            }
            fail(std::to_string(leftovers.size()) + " leftover .part folders in backups:" + names);
        }
        check_launcher(fail);
    }

    // The ".part" folders in backups/ at the last check.
    std::size_t leftovers() const { return leftovers_; }

    // After a launcher violation the file is put back, so later rounds still test the rest.
    void repair_launcher() {
        write_text(exe_, launchers_.at(current_launcher_));
        fs::permissions(exe_, fs::perms(0755));
    }
    void launcher_now(const std::string& version) { current_launcher_ = version; }

    std::string saves_env() const { return "APPDATA=" + (dir_ / "roaming").string(); }

private:
    void make_worlds() {
        for (int world = 0; world < 3; ++world) {
            fs::path folder = saves_ / ("Мир " + std::to_string(world));
            for (int region = 0; region < 40; ++region) {
                write_text(folder / "region" / ("r." + std::to_string(region)),
                           noise(static_cast<std::uint64_t>(world * 100 + region), 16 * 1024));
            }
            write_text(folder / "world.dat", "level " + std::to_string(world));
            // Written "later" than any backup, so every launch of an older version copies.
            std::error_code ignored;
            fs::last_write_time(
                folder / "world.dat",
                fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 50), ignored);
        }
        worlds_ = snapshot_tree(saves_);
    }

    template <class Fail>
    void check_launcher(Fail fail) {
        if (!library::is_file(exe_)) {
            fail("no launcher file");
            return;
        }
        std::string text = testing::read_text(exe_);
        bool known = false;
        for (const auto& [version, build] : launchers_) {
            known = known || text == build;
        }
        if (!known) {
            fail("the launcher file is no published build (" + std::to_string(text.size()) +
                 " bytes)");
            return;
        }
        // And it starts.
        std::string version = text.substr(text.find("echo launcher ") + 14);
        version = version.substr(0, version.find('\n'));
        auto ran = run_tool_free(exe_);
        if (ran != "launcher " + version + "\n") {
            fail("the launcher file does not start: " + ran);
        }
    }

    static std::string run_tool_free(const fs::path& program) {
        return testing::run_child(program).out;
    }

    // Hashes are remembered per file identity: objects and runtime files never change in
    // place, and a library of hundreds of versions is otherwise read again on every round.
    std::string hash_of(const fs::path& file) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return "(no file)";
        }
        auto key = std::make_tuple(info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                                   info.st_mtim.tv_nsec);
        if (auto known = hashes_.find(key); known != hashes_.end()) {
            return known->second;
        }
        auto id = library::hash_file(file);
        std::string hash = id ? id->sha256 : "(unreadable)";
        hashes_[key] = hash;
        return hash;
    }

    TempDir dir_;
    testing::TestCertificates certificates_ = testing::make_test_certificates(dir_ / "tls");
    fs::path site_ = dir_ / "site";
    fs::path root_ = dir_ / "library";
    fs::path exe_ = dir_ / "installed" / "tessovar-launcher";
    fs::path saves_ = dir_ / "roaming" / "Tessovar" / "saves";
    std::map<std::string, std::string> launchers_;
    std::string current_launcher_;
    std::map<std::string, update::Platform> expected_;
    std::map<std::string, std::string> worlds_;
    std::map<std::tuple<dev_t, ino_t, off_t, time_t, long>, std::string> hashes_;
    std::size_t leftovers_ = 0;

public:
    testing::TestCertificates certificates() const { return certificates_; }
    fs::path site() const { return site_; }
};

TEST(KilledUpdates, NeverLeaveAHalfBuiltVersionALostWorldOrABrokenLauncher) {
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    KillLoop loop;
    ::setenv("APPDATA", (loop.site().parent_path() / "roaming").c_str(), 1);
    testing::NginxServer nginx(loop.site(), loop.certificates());
    std::mt19937 random(g_seed);
    std::vector<std::string> broken;
    std::map<std::string, int> stages;
    int landed = 0, late = 0, launches_landed = 0, launches_left_part = 0;

    // The first build, whole: how long an update takes sets the range of the kills.
    loop.publish(0);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Timed first = run_timed(loop.update_arguments(nginx), loop.log("update"));
    ASSERT_EQ(first.status, 0) << testing::read_text(loop.log("update"));
    loop.launcher_now("0.2.0");
    loop.check("after the first update", broken);
    ASSERT_TRUE(broken.empty()) << broken.front();
    double update_range = static_cast<double>(first.took.count()) * 1.2;
    double launch_range = 0;

    for (int round = 1; round <= g_kills; ++round) {
        std::string id = "1." + std::to_string(round);
        std::string old_launcher = loop.launcher_text("0.2." + std::to_string(round - 1));
        loop.publish(round);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        // The kill.
        // Fetching takes most of an update; half the kills fall in its last part, where the
        // store, the runtime folder, the record, the pruning and the launcher swap happen.
        double from = std::bernoulli_distribution(0.5)(random) ? 0.0 : 0.6 * update_range;
        auto delay = std::chrono::microseconds(
            static_cast<long>(std::uniform_real_distribution<double>(from, update_range)(random)));
        testing::Child update = start_tool(loop.update_arguments(nginx), loop.log("update-killed"));
        bool hit = kill_after(update, delay);
        // Keep most kills inside the work as the library grows.
        update_range *= hit ? 1.02 : 0.9;
        if (hit) {
            ++landed;
        } else {
            ++late;
        }
        std::string stage = stage_reached(loop.root(), id, loop.exe(), old_launcher,
                                          loop.launcher_text("0.2." + std::to_string(round)));
        ++stages[stage];
        std::string when = "round " + std::to_string(round) + " (seed " + std::to_string(g_seed) +
                           ", update killed after " + std::to_string(delay.count()) + " us, " +
                           stage + ")";
        std::size_t before = broken.size();
        loop.check(when, broken);
        if (broken.size() != before) {
            loop.repair_launcher();
        }

        // The next update finishes the work.
        Timed after = run_timed(loop.update_arguments(nginx), loop.log("update"));
        ASSERT_EQ(after.status, 0)
            << when << ": the next update fails: " << testing::read_text(loop.log("update"));
        loop.launcher_now("0.2." + std::to_string(round));
        before = broken.size();
        loop.check(when + ", then updated", broken);
        ASSERT_EQ(broken.size(), before) << broken.back();
        ASSERT_TRUE(library::is_file(loop.root() / "runtime" / id / "bin" / "game")) << when;

        // A launch of the previous version after the newest backs the worlds up; kill it.
        ASSERT_EQ(run_timed(loop.launch_arguments(id), loop.log("launch")).status, 0)
            << testing::read_text(loop.log("launch"));
        std::string older = "1." + std::to_string(round - 1);
        if (launch_range == 0) {
            Timed whole = run_timed(loop.launch_arguments(older), loop.log("launch"));
            ASSERT_EQ(whole.status, 0) << testing::read_text(loop.log("launch"));
            launch_range = static_cast<double>(whole.took.count()) * 1.2;
        }
        auto launch_delay = std::chrono::microseconds(
            static_cast<long>(std::uniform_real_distribution<double>(0, launch_range)(random)));
        testing::Child launch = start_tool(loop.launch_arguments(older), loop.log("launch-killed"));
        bool launch_hit = kill_after(launch, launch_delay);
        launch_range *= launch_hit ? 1.02 : 0.9;
        launches_landed += launch_hit ? 1 : 0;
        before = broken.size();
        loop.check("round " + std::to_string(round) + " (seed " + std::to_string(g_seed) +
                       ", launch of " + older + " killed after " +
                       std::to_string(launch_delay.count()) + " us)",
                   broken);
        if (broken.size() != before) {
            loop.repair_launcher();
        }
        launches_left_part += loop.leftovers() > 0 ? 1 : 0;
    }

    // A whole launch that backs up clears whatever the last kill left.
    if (g_kills > 0) {
        std::string older = "1." + std::to_string(g_kills - 1);
        ASSERT_EQ(run_timed(loop.launch_arguments(older), loop.log("launch")).status, 0)
            << testing::read_text(loop.log("launch"));
        loop.check("a whole launch of " + older + " after the last round", broken);
        if (loop.leftovers() != 0) {
            broken.push_back("a whole launch after the last round (seed " + std::to_string(g_seed) +
                             "): a .part folder is left in backups");
        }
    }

    std::printf(
        "%d updates killed at work (%d had already ended), %d of %d launches killed at work, "
        "a .part folder in backups after %d of them\n",
        landed, late, launches_landed, g_kills, launches_left_part);
    for (const auto& [stage, count] : stages) {
        std::printf("  %4d killed: %s\n", count, stage.c_str() + 2);
    }
    std::map<std::string, int> kinds;
    for (const std::string& what : broken) {
        ++kinds[what.substr(what.find("): ") + 3)];
    }
    for (const auto& [what, count] : kinds) {
        std::printf("  broken %d times: %s\n", count, what.c_str());
    }
    for (std::size_t i = 0; i < broken.size() && i < 5; ++i) {
        ADD_FAILURE() << broken[i];
    }
    EXPECT_TRUE(broken.empty()) << broken.size() << " broken rules";
    EXPECT_GT(landed, 0) << "every kill came too late and nothing was tested";
}

}  // namespace
}  // namespace tessovar

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--kills" && i + 1 < argc) {
            tessovar::g_kills = std::atoi(argv[++i]);
        } else if (word == "--seed" && i + 1 < argc) {
            tessovar::g_seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    ::testing::InitGoogleTest(&count, rest.data());
    return RUN_ALL_TESTS();
}
