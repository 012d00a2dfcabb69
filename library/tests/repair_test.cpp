#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "library/file_ops.hpp"
#include "library/install.hpp"
#include "library/library.hpp"
#include "library/repair.hpp"
#include "library/store.hpp"
#include "library/tests/fixture.hpp"
#include "library/versions.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::snapshot_tree;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::make_version;
using testing::put_object;
namespace fs = std::filesystem;

// A library of two versions sharing their data file, each with a game of its own.
struct TwoVersions {
    TempDir dir;
    fs::path root = dir / "lib";
    FileRef data;
    Version first;
    Version second;

    TwoVersions() {
        if (!Library::open(root)) {
            throw std::runtime_error("cannot open the library");
        }
        data = put_object(root, "data/world.txt", "terrain");
        first = make_version("1.0", {put_object(root, "bin/game", "#!/bin/sh\n# one\n"), data},
                             "bin/game");
        second = make_version("2.0", {put_object(root, "bin/game", "#!/bin/sh\n# two\n"), data},
                              "bin/game");
        if (!install_version(root, first) || !install_version(root, second)) {
            throw std::runtime_error("cannot install");
        }
    }
    fs::path object(const FileRef& entry) const { return *object_path(root, entry.sha256); }
    fs::path runtime(const std::string& id) const { return root / "runtime" / id; }

    RepairReport repair() const {
        RepairProgress progress;
        auto report = repair_library(root, progress);
        EXPECT_TRUE(report) << report.error().message();
        EXPECT_EQ(progress.done.load(), progress.total.load()) << "the progress ends full";
        return report.value_or(RepairReport{});
    }

    // Whatever the repair did, every version still listed has its whole folder.
    void expect_listed_versions_whole(const std::string& context) const {
        auto list = list_versions(root);
        ASSERT_TRUE(list);
        for (const Version& version : list->versions) {
            for (const FileRef& entry : version.files) {
                auto id = hash_file(runtime(version.id) / entry.path);
                ASSERT_TRUE(id) << context << ": " << version.id << " misses " << entry.path;
                EXPECT_EQ(id->sha256, entry.sha256) << context << ": " << version.id;
            }
        }
    }
};

// Writes into a file whatever its mode, as a game running as the library's owner could once.
void scribble(const fs::path& file, const std::string& text, std::ios::openmode mode) {
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(file, std::ios::out | mode) << text;
}

TEST(Repair, AWholeLibraryIsLeftAsItIs) {
    TwoVersions library;
    const auto before = snapshot_tree(library.root);
    RepairReport report = library.repair();
    EXPECT_TRUE(report.was_whole());
    EXPECT_EQ(report.objects, 3u);
    EXPECT_EQ(report.whole, (std::vector<std::string>{"2.0", "1.0"}));
    EXPECT_EQ(snapshot_tree(library.root), before);
}

TEST(Repair, MendsWhatItFinds) {
    struct Expected {
        std::vector<std::string> rebuilt;
        std::vector<std::string> dropped;
        std::size_t removed = 0;
        std::size_t sealed = 0;
        std::size_t leftovers = 0;
    };
    struct Case {
        std::string name;
        std::function<void(const TwoVersions&)> damage;
        Expected expected;
    };
    const Case cases[] = {
        {"a shared object changed in place through a runtime file",
         [](const TwoVersions& t) {
             scribble(t.runtime("1.0") / "data/world.txt", "TERRAIN", std::ios::in);
         },
         {.dropped = {"2.0", "1.0"}, .removed = 1}},
        {"one version's game appended to",
         [](const TwoVersions& t) {
             scribble(t.runtime("1.0") / "bin/game", "echo\n", std::ios::app);
         },
         {.dropped = {"1.0"}, .removed = 1}},
#ifndef _WIN32
        // Windows refuses a rename over a read-only file.
        {"a runtime file replaced by the game",
         [](const TwoVersions& t) {
             write_text(t.runtime("2.0") / "data/new", "mine");
             fs::rename(t.runtime("2.0") / "data/new", t.runtime("2.0") / "data/world.txt");
         },
         {.rebuilt = {"2.0"}}},
#endif
        {"a runtime file gone, and a runtime folder gone",
         [](const TwoVersions& t) {
             ASSERT_TRUE(platform::remove_file(t.runtime("2.0") / "bin/game"));
             ASSERT_TRUE(platform::remove_tree(t.runtime("1.0")));
         },
         {.rebuilt = {"2.0", "1.0"}}},
        {"objects still writable from before they were sealed",
         [](const TwoVersions& t) {
             fs::permissions(t.object(t.data), fs::perms(0644));
             fs::permissions(t.object(t.first.files[0]), fs::perms(0755));
         },
         {.sealed = 2}},
        {"strays in the store: a misplaced object, a stray name, a linked shard, a file",
         [](const TwoVersions& t) {
             fs::path misplaced = t.root / "objects" / "zz" / t.data.sha256;
             fs::create_directories(misplaced.parent_path());
             fs::copy_file(t.object(t.data), misplaced);
             write_text(t.root / "objects" / "zz" / "not-a-hash", "junk");
             fs::create_directories(t.dir / "outside");
             write_text(t.dir / "outside" / std::string(64, 'e'), "precious");
             write_text(t.root / "objects" / "stray", "x");
#ifdef _WIN32
         },
         // Without the linked shard: Wine makes no symbolic links.
         {.removed = 3}},
#else
             fs::create_directory_symlink(t.dir / "outside", t.root / "objects" / "ee");
         },
         {.removed = 4}},
#endif
        {"unfinished installations and a folder of no version",
         [](const TwoVersions& t) {
             write_text(t.root / "runtime" / "1.0.part" / "x", "half");
             write_text(t.root / "runtime" / "3.0.old" / "x", "old");
             write_text(t.root / "runtime" / "4.0" / "x", "orphan");
         },
         {.leftovers = 3}},
    };
    for (const Case& c : cases) {
        TwoVersions library;
        c.damage(library);
        RepairReport report = library.repair();
        EXPECT_EQ(report.rebuilt, c.expected.rebuilt) << c.name;
        EXPECT_EQ(report.dropped, c.expected.dropped) << c.name;
        EXPECT_EQ(report.removed.size(), c.expected.removed) << c.name;
        EXPECT_EQ(report.sealed, c.expected.sealed) << c.name;
        EXPECT_EQ(report.leftovers.size(), c.expected.leftovers) << c.name;
        EXPECT_TRUE(report.failures.empty()) << c.name << ": " << report.failures[0].message();
        EXPECT_FALSE(report.was_whole()) << c.name;
        library.expect_listed_versions_whole(c.name);
        for (const std::string& id : c.expected.dropped) {
            EXPECT_FALSE(entry_exists(version_file(library.root, id))) << c.name << " " << id;
            EXPECT_FALSE(entry_exists(library.runtime(id))) << c.name << " " << id;
        }
        if (fs::exists(library.dir / "outside")) {
            EXPECT_EQ(read_text(library.dir / "outside" / std::string(64, 'e')), "precious");
        }
        EXPECT_TRUE(library.repair().was_whole()) << c.name << ": a second run finds nothing";
    }
}

TEST(Repair, UnreadableVersionFilesKeepTheirFolders) {
    TwoVersions library;
    write_text(library.root / "versions" / "3.0.json", "{ damaged");
    write_text(library.runtime("3.0") / "bin" / "game", "kept");
    RepairReport report = library.repair();
    ASSERT_EQ(report.unreadable.size(), 1u);
    EXPECT_EQ(report.unreadable[0].path, library.root / "versions" / "3.0.json");
    EXPECT_TRUE(report.leftovers.empty());
    EXPECT_EQ(read_text(library.runtime("3.0") / "bin" / "game"), "kept");
}

TEST(Repair, FailsOnlyWhenTheLibraryCannotBeListed) {
    TempDir dir;
    RepairProgress progress;
    auto report = repair_library(dir / "nothing", progress);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind, LibraryError::Kind::Io);
    EXPECT_FALSE(fs::exists(dir / "nothing")) << "nothing is created";
}

}  // namespace
}  // namespace tessovar::library
