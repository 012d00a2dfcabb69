// The demo game's world on disk, in real temp folders.
#include "tools/demo-game/world.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/temp_dir.hpp"
#include "tools/demo-game/screen_texts.hpp"

namespace tessovar::demo {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;

fs::path world_file(const fs::path& saves) {
    return saves / fs::path(kWorldFolder) / kWorldFile;
}

TEST(DemoWorld, FirstRunCreatesTheWorldUnderTheRoamingFolder) {
    TempDir dir;
    // The expected folder on the next lines relies on APPDATA deciding the roaming folder, so the
    // saves land in dir/Tessovar/saves.
    ScopedEnv appdata("APPDATA", dir.path().string());
    auto saves = saves_folder();
    ASSERT_TRUE(saves);
    EXPECT_EQ(*saves, dir.path() / "Tessovar" / "saves");

    auto world = play_world(*saves, "1.7.0");
    ASSERT_TRUE(world) << world.error().message();
    // Built from a u8 literal, as play_world builds it from kWorldFolder, so the Cyrillic name
    // converts the same way on both sides of the comparison.
    EXPECT_EQ(world->folder, *saves / fs::path(u8"Демо-мир"));
    EXPECT_EQ(world->name, "Демо-мир");
    EXPECT_EQ(world->plays, 1u);
    // The header line, then the count, then the version, in the order play_world formats them.
    EXPECT_EQ(read_text(world_file(*saves)), "tessovar-demo-world 1\nplays 1\nversion 1.7.0\n");
    // Only world.dat is left: the temp file was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(world->folder), fs::directory_iterator()), 1);
}

TEST(DemoWorld, SecondRunCountsAPlayAndMovesTheLastWriteTime) {
    TempDir dir;
    fs::path saves = dir / "saves";
    // The saves folder does not exist yet; play_world creates it along with the world's folder.
    ASSERT_TRUE(play_world(saves, "1.7.0"));
    // Back-date the file instead of sleeping, so "later" needs no clock resolution.
    auto old_time = fs::last_write_time(world_file(saves)) - std::chrono::hours(1);
    fs::last_write_time(world_file(saves), old_time);

    auto world = play_world(saves, "1.8.0");
    ASSERT_TRUE(world) << world.error().message();
    EXPECT_EQ(world->plays, 2u);
    EXPECT_EQ(read_text(world_file(saves)), "tessovar-demo-world 1\nplays 2\nversion 1.8.0\n");
    EXPECT_GT(fs::last_write_time(world_file(saves)), old_time);
    // Two plays take the "few" form: 2 % 10 is 2, and 2 % 100 is outside 12 to 14.
    EXPECT_EQ(screen_texts("1.8.0", world).plays, "Сыграно: 2 раза");
}

TEST(DemoWorld, ForeignWorldFileIsLeftAlone) {
    TempDir dir;
    fs::path saves = dir / "saves";
    // The first line is not the header, so stored_plays rejects the text and play_world reports
    // Damaged.
    write_text(world_file(saves), "someone else's save");

    auto world = play_world(saves, "1.7.0");
    ASSERT_FALSE(world);
    EXPECT_EQ(world.error().kind, WorldError::Kind::Damaged);
    // Damaged is returned before the temporary file is written, so the foreign text is still there
    // unchanged.
    EXPECT_EQ(read_text(world_file(saves)), "someone else's save");
}

TEST(DemoWorld, NoSavesFolderWithoutAnyDataFolder) {
    // With APPDATA, XDG_DATA_HOME and HOME all unset, no roaming folder is found, so saves_folder
    // gives nothing.
    ScopedEnv appdata("APPDATA", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_FALSE(saves_folder());

    ScreenTexts texts =
        screen_texts("1.7.0", std::unexpected(WorldError{.kind = WorldError::Kind::NoSavesFolder}));
    EXPECT_FALSE(texts.saved);
    // The error's message becomes the status line, while the version line still shows the id.
    EXPECT_EQ(texts.status, "Мир не сохранён: не удалось определить папку данных пользователя");
    EXPECT_EQ(texts.version, "Версия: 1.7.0");
}

TEST(DemoWorld, VersionIdIsTheWorkingFolderName) {
    struct Case {
        fs::path folder;
        std::string id;
    };
    // With the trailing slash, filename() is empty, so the name comes from the parent element; "/"
    // has no relative path, so its empty name is kept.
    const Case cases[] = {
        {"/games/lib/runtime/1.20.4", "1.20.4"},
        {"/games/lib/runtime/1.20.4/", "1.20.4"},
        {fs::path(u8"/игры/runtime/снапшот-7"), "снапшот-7"},
        {"/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(version_from_folder(c.folder), c.id) << c.folder;
    }
}

TEST(DemoWorld, PlaysNounAgreesWithTheCount) {
    struct Case {
        unsigned long long plays;
        std::string text;
    };
    // 112 stays "раз" because the rule looks at the last two digits, which are 12; 104 ends in 04,
    // so it takes "раза".
    const Case cases[] = {{1, "1 раз"},     {2, "2 раза"},    {4, "4 раза"},  {5, "5 раз"},
                          {11, "11 раз"},   {12, "12 раз"},   {21, "21 раз"}, {22, "22 раза"},
                          {112, "112 раз"}, {104, "104 раза"}};
    for (const Case& c : cases) {
        EXPECT_EQ(plays_text(c.plays), c.text) << c.plays;
    }
}

}  // namespace
}  // namespace tessovar::demo
