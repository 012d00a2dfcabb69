#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "library/tests/fixture.hpp"
#include "library/worlds.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using tessovar::testing::names_in;
using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
using testing::set_mtime;
namespace fs = std::filesystem;

TEST(Worlds, ListedNewestFirstThenByName) {
    TempDir dir;
    for (const char* name : {"b", "a", "c", "old"}) {
        write_text(dir / name / "world.dat", name);
    }
    set_mtime(dir / "a" / "world.dat", 2000);
    set_mtime(dir / "b" / "world.dat", 2000);
    set_mtime(dir / "c" / "world.dat", 3000);
    set_mtime(dir / "old" / "world.dat", 1000);
    fs::create_directories(dir / "not-a-world");
    write_text(dir / "loose-file", "x");
#ifdef _WIN32
    // Windows names cannot hold bytes that are no UTF-8, nor take a folder's time this way.
    const std::vector<std::string> expected{"c", "a", "b", "old"};
#else
    fs::create_directories(dir / "\xFF" / "world.dat");  // a folder of that name counts too
    set_mtime(dir / "\xFF" / "world.dat", 500);
    const std::vector<std::string> expected{"c", "a", "b", "old", "\uFFFD"};
#endif

    std::vector<std::string> names;
    for (const World& world : list_worlds(dir.path())) {
        names.push_back(world.name);
    }
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(list_worlds(dir / "missing").empty());
}

// A world.dat dated past 2262, where the system clock's nanoseconds end, reads as a time in the
// far future: no overflow, and backup stamps stay ordered.
TEST(Worlds, FarFutureTimesAreClamped) {
    using namespace std::chrono;
    auto at_year = [](int y) {
        return time_point_cast<fs::file_time_type::duration>(
            file_clock::from_sys(sys_seconds{sys_days{year{y} / 1 / 1}}));
    };
    const std::uint64_t y2200 = unix_seconds(sys_days{year{2200} / 1 / 1});
    EXPECT_EQ(unix_seconds(at_year(2100)), unix_seconds(sys_days{year{2100} / 1 / 1}));
    EXPECT_EQ(unix_seconds(at_year(2300)), y2200);
    EXPECT_EQ(unix_seconds(fs::file_time_type::max()), y2200);
    EXPECT_EQ(unix_seconds(fs::file_time_type::min()), 0u);
}

TEST(Worlds, BackupNames) {
    struct Case {
        std::string name;
        std::optional<std::uint64_t> stamp;
    };
    const Case cases[] = {
        {"001765000000-before-1.2", 1765000000},
        {"001765000000-before-", 1765000000},
        {"001765000000-before-1.2.part", std::nullopt},
        {"001765000000-before", std::nullopt},
        {"01765000000-before-1.2", std::nullopt},
        {"0017650000x0-before-1.2", std::nullopt},
        {"+01765000000-before-1.2", std::nullopt},
        {"00176500000ж-before-1.2", std::nullopt},  // byte 12 falls inside a character
        {"001765000000_before_1.2", std::nullopt},
#ifndef _WIN32
        {"001765000000-before-\xFF", std::nullopt},  // Windows names cannot hold such bytes
#endif
        {"999999999999-before-x", 999999999999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_backup_name(fs::path("/b") / platform::utf8_path(c.name)), c.stamp)
            << c.name;
    }
}

// Old backups, all taken before the worlds were last written.
std::string fmt_stamp(int i) {
    return "0016000000" + std::to_string(10 + i) + "-before-1.0";
}

struct BackupTest : ::testing::Test {
    TempDir dir;
    fs::path saves = dir / "saves";
    fs::path backups = dir / "backups";
    void SetUp() override {
        write_text(saves / "Мир" / "world.dat", "blocks");
        write_text(saves / "options.txt", "fov=90");
        set_mtime(saves / "Мир" / "world.dat", 1700000000);
        fs::create_directories(backups);
    }
};

TEST_F(BackupTest, CopiesTheWholeSavesFolder) {
    auto backup = backup_worlds(saves, backups, "1.9", 10);
    ASSERT_TRUE(backup);
    ASSERT_TRUE(*backup);
    std::string name = (*backup)->filename().string();
    EXPECT_TRUE(name.ends_with("-before-1.9"));
    EXPECT_TRUE(parse_backup_name(**backup));
    EXPECT_EQ(read_text(**backup / "Мир" / "world.dat"), "blocks");
    EXPECT_EQ(read_text(**backup / "options.txt"), "fov=90");
    EXPECT_EQ(names_in(backups), std::vector<std::string>{name});
}

TEST_F(BackupTest, ACurrentBackupIsReused) {
    // Holding the world as it is: same name, same time of world.dat.
    write_text(backups / "001700000000-before-1.0" / "Мир" / "world.dat", "blocks");
    set_mtime(backups / "001700000000-before-1.0" / "Мир" / "world.dat", 1700000000);
    write_text(backups / "001600000000-before-0.9" / "marker", "");
    auto backup = backup_worlds(saves, backups, "1.9", 10);
    ASSERT_TRUE(backup);
    EXPECT_EQ(*backup, backups / "001700000000-before-1.0");
    EXPECT_EQ(names_in(backups).size(), 2u);
}

TEST_F(BackupTest, AWorldWrittenLaterNeedsANewBackup) {
    write_text(backups / "001699999999-before-1.0" / "marker", "");
    auto backup = backup_worlds(saves, backups, "1.9", 10);
    ASSERT_TRUE(backup);
    EXPECT_NE(*backup, backups / "001699999999-before-1.0");
    EXPECT_EQ(names_in(backups).size(), 2u);
}

// A backup is reused only when it holds every world there is now, each at its time. A world
// copied in from another computer keeps its own, older time: it must not pass for backed up.
TEST_F(BackupTest, ReusedOnlyWhenItHoldsEveryWorldAtItsTime) {
    using Change = std::function<void(const fs::path& saves)>;
    const Change nothing = [](const fs::path&) {};
    struct Case {
        std::string name;
        Change before_first;  // the saves folder as the first backup finds it
        Change after_first;   // what happens to it before the second one
        bool reused;
    };
    const Case cases[] = {
        {"nothing changed", nothing, nothing, true},
        {"a world imported with an old time", nothing,
         [](const fs::path& saves) {
             write_text(saves / "Импорт" / "world.dat", "imported");
             set_mtime(saves / "Импорт" / "world.dat", 1600000000);
         },
         false},
        {"a world replaced by an older copy", nothing,
         [](const fs::path& saves) {
             write_text(saves / "Мир" / "world.dat", "older blocks");
             set_mtime(saves / "Мир" / "world.dat", 1650000000);
         },
         false},
        {"a world deleted",
         [](const fs::path& saves) {
             write_text(saves / "Второй" / "world.dat", "second");
             set_mtime(saves / "Второй" / "world.dat", 1600000000);
         },
         [](const fs::path& saves) { fs::remove_all(saves / "Второй"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        const fs::path saves = scratch / "saves";
        const fs::path backups = scratch / "backups";
        write_text(saves / "Мир" / "world.dat", "blocks");
        set_mtime(saves / "Мир" / "world.dat", 1700000000);
        fs::create_directories(backups);
        c.before_first(saves);
        auto first = backup_worlds(saves, backups, "1.9", 10);
        ASSERT_TRUE(first && *first);

        c.after_first(saves);
        // Another id: a second copy within the same second must not take the first one's name.
        auto second = backup_worlds(saves, backups, "1.8", 10);
        ASSERT_TRUE(second && *second);
        EXPECT_EQ(*second == *first, c.reused);
        EXPECT_EQ(names_in(backups).size(), c.reused ? 1u : 2u);
        for (const World& world : list_worlds(saves)) {
            EXPECT_EQ(read_text(**second / world.name / "world.dat"),
                      read_text(saves / world.name / "world.dat"))
                << world.name;
        }
    }
}

TEST_F(BackupTest, NoWorldsNoBackup) {
    fs::remove_all(saves / "Мир");
    EXPECT_EQ(backup_worlds(saves, backups, "1.9", 10).value(), std::nullopt);
    EXPECT_EQ(backup_worlds(dir / "missing", backups, "1.9", 10).value(), std::nullopt);
    EXPECT_TRUE(fs::is_empty(backups));
}

TEST_F(BackupTest, APartLeftoverIsNeverReusedButRebuilt) {
    // A leftover with a later stamp than any world, as a crash during copying leaves it.
    write_text(backups / "009999999999-before-1.2.part" / "half", "");
    auto backup = backup_worlds(saves, backups, "1.9", 10);
    ASSERT_TRUE(backup && *backup);
    EXPECT_NE((*backup)->filename().string(), "009999999999-before-1.2.part");
    EXPECT_EQ(names_in(backups), std::vector<std::string>{(*backup)->filename().string()});
    // Nor is one counted among the backups a prune keeps or removes.
    write_text(backups / "009999999999-before-1.2.part" / "half", "");
    prune_backups(backups, 0);
    EXPECT_EQ(names_in(backups), std::vector<std::string>{"009999999999-before-1.2.part"});
}

// Whatever a backup or a prune cut short left under a ".part" name goes before the next
// backup, whether that one copies or finds the newest backup current; other names stay.
TEST_F(BackupTest, LeftoversOfCutBackupsAndPrunesGoFirst) {
    const std::vector<std::string> leftovers = {
        "001700000100-before-1.2.part",  // a copy cut short
        "001600000005-before-0.9.part",  // a prune cut short, half emptied
        "001700000200-before-1.3.part",
    };
    const std::vector<std::string> others = {
        "notes-before-trip.part", "001600000100-before-1.2.partial", "001600000100-before-1.2.old",
        "001600000000-before-0.8"};
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "the newest backup is current" : "a new backup");
        TempDir scratch;
        const fs::path backups = scratch / "backups";
        if (current) {
            write_text(backups / "001700000000-before-1.0" / "Мир" / "world.dat", "blocks");
            set_mtime(backups / "001700000000-before-1.0" / "Мир" / "world.dat", 1700000000);
        }
        for (const std::string& name : leftovers) {
            write_text(backups / name / "Мир" / "region" / "r.0", std::string(4096, 'r'));
            write_text(backups / name / "options.txt", "fov=90");
        }
        fs::remove_all(backups / "001600000005-before-0.9.part" / "Мир");
        for (const std::string& name : others) {
            write_text(backups / name / "marker", name);
        }
        auto backup = backup_worlds(saves, backups, "1.9", 10);
        ASSERT_TRUE(backup && *backup);
        std::vector<std::string> expected = others;
        expected.push_back((*backup)->filename().string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(backups), expected);
        EXPECT_EQ(*backup == backups / "001700000000-before-1.0", current);
        for (const std::string& name : others) {
            EXPECT_EQ(read_text(backups / name / "marker"), name);
        }
    }
}

TEST_F(BackupTest, KeepsTheTenNewest) {
    for (int i = 0; i < 11; ++i) {
        write_text(backups / fmt_stamp(i) / "marker", "");
    }
    write_text(backups / "unrelated" / "x", "");
    auto backup = backup_worlds(saves, backups, "2.0", 10);
    ASSERT_TRUE(backup && *backup);
    auto names = names_in(backups);
    EXPECT_EQ(names.size(), 11u) << "ten backups and the unrelated folder";
    EXPECT_EQ(std::count(names.begin(), names.end(), fmt_stamp(0)), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), fmt_stamp(1)), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "unrelated"), 1);
}

}  // namespace
}  // namespace tessovar::library
