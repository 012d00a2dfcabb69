/*
 * Tests the validators behind version records: version names, SHA-256 text, the `run` path and
 * file entry paths. It also tests `check_version`, which applies them in a fixed order and returns
 * the first failure as a `LibraryError`. The tests are table-driven, and each failing case is
 * printed with its input. `kHash` is the well-formed digest used wherever a valid one is needed.
 */
#include <gtest/gtest.h>

#include "library/checks.hpp"
#include "platform/files.hpp"

namespace tessovar::library {
namespace {

namespace fs = std::filesystem;

// 64 lowercase hex digits, the only shape the Hashes test shows `valid_sha256` accepting.
const std::string kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(Checks, VersionNames) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The `.part` and `.old` endings are rejected only as whole suffixes: `.parts` and a bare
    // `part` pass. A doubled dot inside a name is allowed. 230 bytes is the longest accepted
    // length, and 231 is rejected.
    const Case cases[] = {
        {"", false},
        {".hidden", false},
        {"1.0.part", false},
        {"1.0.old", false},
        {"1.0 beta", false},
        {"версия", false},
        {"1/0", false},
        {"1\\0", false},
        {"1:0", false},
        {"1.0-beta+build_7", true},
        {"a..b", true},
        {"X", true},
        {"1.0.parts", true},
        {"part", true},
        // Every name made from an id (a backup "STAMP-before-ID.part" is the longest) fits
        // in the 255 bytes of a file name.
        {std::string(230, '9'), true},
        {std::string(231, '9'), false},
        {std::string(500, '9'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valid_version_name(c.name), c.valid) << "name: " << c.name;
    }
}

TEST(Checks, Hashes) {
    EXPECT_TRUE(valid_sha256(kHash));
    EXPECT_FALSE(valid_sha256(kHash.substr(1)));
    EXPECT_FALSE(valid_sha256(kHash + "0"));
    std::string upper = kHash;
    // Index 10 of `kHash` is `'a'`, so this changes only the letter case. Uppercase hex is
    // rejected.
    upper[10] = 'A';
    EXPECT_FALSE(valid_sha256(upper));
    std::string other = kHash;
    // `'g'` is the first letter past hex, so this rejects a non-digit while keeping the length at
    // 64.
    other[0] = 'g';
    EXPECT_FALSE(valid_sha256(other));
}

TEST(Checks, RunPaths) {
    struct Case {
        std::string run;
        std::optional<fs::path> path;
    };
    // `run_path` accepts backslashes as separators and drops inner `.` and empty segments, yet
    // rejects a leading `./`. Every `..`, drive letter (with or without slash), rooted or UNC
    // path, empty text, `.`, embedded NUL and control character is rejected.
    const Case cases[] = {
        {"game.exe", fs::path("game.exe")},
        {"bin/game.exe", fs::path("bin") / "game.exe"},
        {"bin\\game.exe", fs::path("bin") / "game.exe"},
        {"bin/./game.exe", fs::path("bin") / "game.exe"},
        {"bin//game.exe", fs::path("bin") / "game.exe"},
        {"../game.exe", std::nullopt},
        {"bin/../game.exe", std::nullopt},
        {"C:/game.exe", std::nullopt},
        {"C:game.exe", std::nullopt},
        {"/game.exe", std::nullopt},
        {"\\game.exe", std::nullopt},
        {"\\\\server\\share\\game.exe", std::nullopt},
        {"./game.exe", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {std::string("game\0/../../x", 13), std::nullopt},
        {"bin/game\r", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_path(c.run), c.path) << "run: " << c.run;
    }
}

TEST(Checks, EntryPaths) {
    struct Case {
        std::string path;
        bool valid;
    };
    // `entry_path` is stricter than `run_path`: only forward slashes, no empty, `.` or `..`
    // segment, no trailing slash and no colon anywhere.
    const Case cases[] = {
        {"bin/game.exe", true},
        {"a.b/c-d_e", true},
        {"bin\\game.exe", false},
        {"bin//game.exe", false},
        {"/game.exe", false},
        {"bin/", false},
        {"./game.exe", false},
        {"a/../b", false},
        {"C:/game.exe", false},
        {"", false},
        {"..", false},
        {"a/b:c", false},
        // The system reads a name up to its NUL; other control characters have no place in
        // a file name either.
        {std::string("bin/game\0.exe", 13), false},
        {"a\nb", false},
        {"a\tb", false},
        {"a/b\x7F", false},
        {"\x1F", false},
        {"файлы/мир.dat", true},
    };
    for (const Case& c : cases) {
        // The size of 1 and `kHash` only make the reference well formed, so the path alone decides
        // the result.
        auto path = entry_path(FileRef{c.path, 1, kHash});
        EXPECT_EQ(path.has_value(), c.valid) << "path: " << c.path;
    }
    EXPECT_EQ(entry_path(FileRef{"bin/game.exe", 1, kHash}), fs::path("bin") / "game.exe");
    // The entry's text is UTF-8 on every system, whatever code page Windows runs in.
    auto cyrillic = entry_path(FileRef{"файлы/мир.dat", 1, kHash});
    ASSERT_TRUE(cyrillic);
    EXPECT_EQ(platform::utf8_text(*cyrillic),
              platform::utf8_text(fs::path(u8"файлы") / u8"мир.dat"));
    EXPECT_EQ(platform::utf8_text(cyrillic->filename()), "мир.dat");
}

// Passes every check; the tests below derive failing variants from it. Its `run` path is also its
// only file.
Version good_version() {
    return Version{.id = "1.2",
                   .channel = Channel::Stable,
                   .date = "2026-12-01",
                   .commit = "",
                   .title = "t",
                   .notes = {},
                   .run = "bin/game",
                   .files = {FileRef{"bin/game", 3, kHash}},
                   .protocol = std::nullopt};
}

// The order is id, then run, then file entries. Each step below clears one problem to expose the
// next.
TEST(Checks, VersionChecksReportTheFirstProblem) {
    const fs::path file = "/lib/versions/1.2.json";
    EXPECT_TRUE(check_version(good_version(), file).has_value());

    Version bad_everything = good_version();
    bad_everything.id = "a b";
    bad_everything.run = "../x";
    bad_everything.files[0].path = "a//b";
    EXPECT_EQ(check_version(bad_everything, file).error(), LibraryError::bad_name(file, "a b"));

    Version bad_run_and_file = bad_everything;
    bad_run_and_file.id = "1.2";
    EXPECT_EQ(check_version(bad_run_and_file, file).error(),
              LibraryError::run_outside(file, "../x"));

    Version bad_file = bad_run_and_file;
    bad_file.run = "game";
    EXPECT_EQ(check_version(bad_file, file).error(), LibraryError::bad_file(file, "a//b"));

    Version bad_hash = good_version();
    // A 63-character hash is reported as `bad_file` with the entry's path, the same error a bad
    // path gives.
    bad_hash.files.push_back(FileRef{"data/x", 1, kHash.substr(0, 63)});
    EXPECT_EQ(check_version(bad_hash, file).error(), LibraryError::bad_file(file, "data/x"));

    Version run_not_in_files = good_version();
    run_not_in_files.run = "other";
    EXPECT_TRUE(check_version(run_not_in_files, file).has_value())
        << "checked when installing, not here";
}

}  // namespace
}  // namespace tessovar::library
