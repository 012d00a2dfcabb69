/*
 * Tests that compare_versions orders ids only by the dot-separated numbers before the first '-' or
 * '+'. Also tests that list_versions loads each ".json" file under the root's "versions" folder,
 * sorts the good ones newest first and collects each bad file as an entry in the list's errors.
 * The whole call fails only when the folder itself cannot be listed. Each test builds its files in
 * its own TempDir.
 */
#include <gtest/gtest.h>

#include "library/json_io.hpp"
#include "library/versions.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using testing::TempDir;
using testing::write_text;
namespace fs = std::filesystem;

TEST(CompareVersions, ByNumbersOfTheCore) {
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering order;
    };
    const auto less = std::strong_ordering::less;
    const auto equal = std::strong_ordering::equal;
    const auto greater = std::strong_ordering::greater;
    // Worked cases: "1.10" beats "1.9" because 10 > 9 as numbers, not text. Missing pieces count
    // as 0, so "2" equals "2.0.0". Text from '-' or '+' on is dropped ("1-2.0" reads as "1"). A
    // piece that is empty, not all digits or past 64 bits reads as 0. The maximum 64-bit value
    // still fits and compares normally.
    const Case cases[] = {
        {"1.10", "1.9", greater},
        {"2", "2.0", equal},
        {"2.0", "2.0.0", equal},
        {"1.0-rc1", "1.0", equal},
        {"1.0+build7", "1.0-rc1", equal},
        {"beta", "0", equal},
        {"1.x.3", "1.0.3", equal},
        {"1..2", "1.0.2", equal},
        {"99999999999999999999", "0", equal},  // does not fit in 64 bits
        {"18446744073709551615", "18446744073709551614", greater},
        {"1.2.3", "1.2.4", less},
        {"0.9", "1", less},
        {"1-2.0", "1", equal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
    }
}

// file_id, when given, names the file instead of the id, so a test can write a file whose name and
// id disagree.
void add_version(const fs::path& root, const std::string& id, const std::string& date,
                 const std::string& file_id = "") {
    Version version{
        .id = id, .channel = Channel::Stable, .date = date, .title = "t", .run = "game"};
    ASSERT_TRUE(
        write_json(root / "versions" / ((file_id.empty() ? id : file_id) + ".json"), version));
}

TEST(ListVersions, NewestFirstByNumberThenDate) {
    TempDir dir;
    fs::create_directories(dir / "versions");
    add_version(dir.path(), "1.9", "2026-03-01");
    add_version(dir.path(), "1.10", "2026-01-01");
    add_version(dir.path(), "1.10.0", "2026-02-01");
    add_version(dir.path(), "1.10.0-rc", "2026-02-01");
    auto list = list_versions(dir.path());
    ASSERT_TRUE(list);
    std::vector<std::string> ids;
    for (const auto& version : list->versions) {
        ids.push_back(version.id);
    }
    // The first three ids all read as [1,10,0] or [1,10], which compare equal. The date puts
    // "1.10" (2026-01-01) last of them. For the two dated 2026-02-01, the id decides in descending
    // order, and "1.10.0-rc" sorts above its own prefix "1.10.0". "1.9" is newest by date but
    // lowest by number.
    EXPECT_EQ(ids, (std::vector<std::string>{"1.10.0-rc", "1.10.0", "1.10", "1.9"}));
    EXPECT_TRUE(list->errors.empty());
}

// Only names whose last extension is exactly ".json" are loaded. "y.JSON", "1.0.json.tmp" and
// ".json" (a dot-file with no extension) are skipped. The folder "x.json" is loaded and fails as
// Io. Errors are expected in file-name order.
TEST(ListVersions, BadFilesBecomeErrorsInNameOrder) {
    TempDir dir;
    fs::create_directories(dir / "versions");
    add_version(dir.path(), "1.0", "d");
    add_version(dir.path(), "1.3", "d", "1.2");           // misnamed
    write_text(dir / "versions" / "0.bad.json", "{");     // damaged
    fs::create_directories(dir / "versions" / "x.json");  // a folder
    write_text(dir / "versions" / "notes.txt", "ignored");
    write_text(dir / "versions" / "y.JSON", "ignored");
    write_text(dir / "versions" / "1.0.json.tmp", "ignored");
    write_text(dir / "versions" / ".json", "ignored: no extension");

    auto list = list_versions(dir.path());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->versions.size(), 1u);
    EXPECT_EQ(list->versions[0].id, "1.0");
    ASSERT_EQ(list->errors.size(), 3u);
    EXPECT_EQ(list->errors[0].kind, LibraryError::Kind::Json);
    EXPECT_EQ(list->errors[0].path, dir / "versions" / "0.bad.json");
    EXPECT_EQ(list->errors[1], LibraryError::misnamed(dir / "versions" / "1.2.json", "1.3"));
    EXPECT_EQ(list->errors[2].kind, LibraryError::Kind::Io);
    EXPECT_EQ(list->errors[2].path, dir / "versions" / "x.json");
}

// The file is both misnamed and has a run path that leaves its folder. The run_outside error shows
// that check_version runs before the name is compared.
TEST(ListVersions, ChecksComeBeforeTheName) {
    TempDir dir;
    Version version{
        .id = "1.3", .channel = Channel::Dev, .date = "d", .title = "t", .run = "../game"};
    ASSERT_TRUE(write_json(dir / "1.2.json", version));
    EXPECT_EQ(load_version(dir / "1.2.json").error(),
              LibraryError::run_outside(dir / "1.2.json", "../game"));
}

// Without a "versions" folder there is no list at all, and the error names that folder.
TEST(ListVersions, MissingFolderIsTheWholeError) {
    TempDir dir;
    auto list = list_versions(dir.path());
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().path, dir / "versions");
}

TEST(ListVersions, OnlyBrokenFilesIsStillASuccess) {
    TempDir dir;
    // "[]" is valid JSON but no Version object, so it becomes one error while the listing still
    // succeeds.
    write_text(dir / "versions" / "a.json", "[]");
    auto list = list_versions(dir.path());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->versions.empty());
    EXPECT_EQ(list->errors.size(), 1u);
}

}  // namespace
}  // namespace tessovar::library
