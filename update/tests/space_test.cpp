// The room an installation counts on before its first byte: what is missing, rounded up to the
// file system's allocation unit, with a copy of every file where links cannot be made.
#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/disk_room.hpp"
#include "update/download.hpp"
#include "update/self_update.hpp"

namespace tessovar::update {
namespace {

using library::FileRef;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
namespace fs = std::filesystem;

FileRef file(const std::string& path, std::uint64_t size, char hash) {
    return FileRef{path, size, std::string(64, hash)};
}

TEST(SpaceNeeded, CountsWholeUnitsAndACopyWhereLinksFail) {
    TempDir dir;
    const fs::path root = dir / "lib";
    const std::uint64_t m = kSpaceMargin;
    const FileRef small = file("bin/game", 200, 'a');
    const FileRef big = file("data/world", 5000, 'b');
    // A second entry of the same content: fetched once, copied twice.
    const FileRef again = file("data/copy", 5000, 'b');
    UpdateCheck check;
    check.version_available = true;
    check.platform.files = {small, big, again};
    UpdateCheck with_launcher = check;
    with_launcher.launcher_update = LauncherBuild{"0.2.0", file("tessovar-launcher", 10000, 'c')};

    struct Case {
        const char* name;
        const UpdateCheck& check;
        DiskFacts disk;
        std::uint64_t needed;
    };
    const Case cases[] = {
        {"lengths as they are", check, {.links = true, .unit = 1}, m + 5200},
        {"whole units", check, {.links = true, .unit = 4096}, m + 4096 + 8192},
        {"copies where links fail",
         check,
         {.links = false, .unit = 4096},
         m + 4096 + 8192 + (4096 + 8192 + 8192)},
        {"copies at their lengths", check, {.links = false, .unit = 1}, m + 5200 + 10200},
        {"a launcher build, staged and copied",
         with_launcher,
         {.links = true, .unit = 4096},
         m + 4096 + 8192 + 2 * 12288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(space_needed(root, missing_files(root, c.check), c.check, c.disk), c.needed);
    }

    // A part held already counts for the whole units it takes.
    write_text(staged_object(root, big.sha256), std::string(3000, 'b'));
    EXPECT_EQ(space_needed(root, missing_files(root, check), check, {.links = true, .unit = 4096}),
              m + 4096 + 4096);
    EXPECT_EQ(space_needed(root, missing_files(root, check), check, {.links = true, .unit = 1}),
              m + 200 + 2000);
    // So does a part of the launcher build; its copy beside the launcher is whole.
    write_text(staged_launcher_build(root, *with_launcher.launcher_update), std::string(5000, 'c'));
    EXPECT_EQ(space_needed(root, missing_files(root, with_launcher), with_launcher,
                           {.links = true, .unit = 4096}),
              m + 4096 + 4096 + (12288 - 8192) + 12288);
}

// The probe leaves nothing behind, and an ordinary file system links.
TEST(SpaceNeeded, TheLibrarysDiskIsAskedWhatItDoes) {
    TempDir dir;
    const fs::path root = dir / "lib";
    DiskFacts facts = disk_facts(root);
    EXPECT_TRUE(facts.links);
    EXPECT_EQ(facts.unit, platform::allocation_unit(root).value_or(0));
    EXPECT_TRUE(fs::is_empty(root / "staging"));
}

}  // namespace
}  // namespace tessovar::update
