/*
 * Checks that Library::open makes the root absolute, creates its five folders in a fixed order and
 * works out the saves folder from the environment without creating it, and that load_state and
 * save_state treat launcher.json as an optional record. Each test has its own TempDir, and
 * ScopedEnv sets or clears the environment variables it reads.
 */
#include <gtest/gtest.h>

#include "library/json_io.hpp"
#include "library/library.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

// Order matters: StopsAtTheFirstFolderItCannotCreate expects every folder before the blocked one
// to exist and none after, so this list must follow the order in which open creates them.
const char* const kFolders[] = {"objects", "versions", "runtime", "backups", "staging"};

TEST(LibraryOpen, CreatesEveryFolderAndFindsTheSaves) {
    TempDir dir;
    ScopedEnv appdata("APPDATA", (dir / "roaming").string());
    auto library = Library::open(dir / "a" / "b");
    ASSERT_TRUE(library);
    EXPECT_EQ(library->root, dir / "a" / "b");
    for (const char* name : kFolders) {
        EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / name)) << name;
    }
    // With APPDATA set, saves becomes APPDATA/Tessovar/saves; open only computes this path.
    EXPECT_EQ(library->saves, dir / "roaming" / "Tessovar" / "saves");
    EXPECT_FALSE(fs::exists(*library->saves)) << "the saves folder is not created";
}

TEST(LibraryOpen, RelativeRootBecomesAbsolute) {
    TempDir dir;
    auto old = fs::current_path();
    // The relative root resolves against the current directory when open runs, so the old one is
    // restored before any ASSERT can return early.
    fs::current_path(dir.path());
    auto library = Library::open("lib");
    fs::current_path(old);
    ASSERT_TRUE(library);
    EXPECT_EQ(library->root, dir / "lib");
}

TEST(LibraryOpen, WithoutAnyDataFolderThereAreNoSaves) {
    TempDir dir;
    // With all three variables cleared, saves stays empty but the library still opens.
    ScopedEnv appdata("APPDATA", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    auto library = Library::open(dir.path());
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->saves);
}

TEST(LibraryOpen, EmptyRootIsAnIoError) {
    auto library = Library::open("");
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error().kind, LibraryError::Kind::Io);
    EXPECT_EQ(library.error().path, fs::path());
}

TEST(LibraryOpen, StopsAtTheFirstFolderItCannotCreate) {
    // Example: blocked = 2 puts a file at runtime, so objects and versions exist, the error names
    // runtime, and backups and staging are never made.
    for (std::size_t blocked = 0; blocked < std::size(kFolders); ++blocked) {
        TempDir dir;
        write_text(dir / kFolders[blocked], "a file in the way");
        auto library = Library::open(dir.path());
        ASSERT_FALSE(library);
        EXPECT_EQ(library.error().kind, LibraryError::Kind::Io);
        EXPECT_EQ(library.error().path, dir / kFolders[blocked]);
        for (std::size_t i = 0; i < std::size(kFolders); ++i) {
            EXPECT_EQ(fs::is_directory(dir / kFolders[i]), i < blocked) << kFolders[i];
        }
    }
}

TEST(LibraryState, MissingFileIsAnEmptyStateAndDamageIsAnError) {
    TempDir dir;
    auto state = load_state(dir.path());
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, State{});

    // A truncated document is a Json error that carries the file's path, not an Io error.
    write_text(dir / "launcher.json", "{\"selected\": ");
    auto damaged = load_state(dir.path());
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind, LibraryError::Kind::Json);
    EXPECT_EQ(damaged.error().path, dir / "launcher.json");

    State saved{"1.0", Played{"1.0", "2026-12-01"}};
    ASSERT_TRUE(save_state(dir.path(), saved));
    EXPECT_EQ(*load_state(dir.path()), saved);
}

TEST(LibraryState, VersionFileIsUnderVersions) {
    // version_file only joins root/versions/<id>.json and does not check that the file exists.
    EXPECT_EQ(version_file("/lib", "1.2"), fs::path("/lib/versions/1.2.json"));
}

}  // namespace
}  // namespace tessovar::library
