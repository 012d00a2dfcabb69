/*
 * Tests the content store. Each object lives at objects/<first two characters of its hash>/<hash>.
 * Hashing gives the same ContentId whether a file is read whole or fed in pieces. store_object
 * moves a staged file into place, or removes it when an intact copy is already stored. Stored
 * objects are read-only, with execute bits added only when the content starts like a program. An
 * object found altered is replaced by the new copy. has_object with a size also refuses a wrong
 * length or a symbolic link.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "library/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
namespace fs = std::filesystem;

// These are the hashes hash_file gives for empty content and for "abc", as HashesFilesAndPieces
// checks. The tests use them as ready-made valid ids.
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Store, ObjectPathsNeedALowercaseHash) {
    // The shard folder is the hash's first two characters: ba for kAbc.
    EXPECT_EQ(object_path("/lib", kAbc), fs::path("/lib/objects/ba") / kAbc);
    std::string upper = kAbc;
    // A single uppercase character, a hash one character short, or a path-like text of full length
    // each give nullopt rather than a path.
    upper[0] = 'B';
    EXPECT_EQ(object_path("/lib", upper), std::nullopt);
    EXPECT_EQ(object_path("/lib", kAbc.substr(1)), std::nullopt);
    EXPECT_EQ(object_path("/lib", "../" + kAbc.substr(3)), std::nullopt);
    EXPECT_EQ(staging_path("/lib", "x.part"), fs::path("/lib/staging/x.part"));
}

TEST(Store, HashesFilesAndPieces) {
    TempDir dir;
    write_text(dir / "empty", "");
    EXPECT_EQ(hash_file(dir / "empty"), (ContentId{kEmpty, 0}));
    write_text(dir / "abc", "abc");
    EXPECT_EQ(hash_file(dir / "abc"), (ContentId{kAbc, 3}));

    // Uneven pieces of 1, 70000 and 129999 bytes must add up to the same id as hashing the whole
    // file.
    std::string big(200000, 'q');
    write_text(dir / "big", big);
    ContentHasher pieces;
    pieces.update(big.data(), 1);
    pieces.update(big.data() + 1, 70000);
    pieces.update(big.data() + 70001, big.size() - 70001);
    EXPECT_EQ(pieces.finish(), *hash_file(dir / "big"));

    auto missing = hash_file(dir / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().path, dir / "none");
}

TEST(Store, StoringMovesTheFileOrDropsADuplicate) {
    TempDir dir;
    write_text(dir / "staging" / "a.part", "abc");
    ASSERT_TRUE(store_object(dir.path(), kAbc, dir / "staging" / "a.part"));
    EXPECT_TRUE(has_object(dir.path(), kAbc));
    EXPECT_FALSE(fs::exists(dir / "staging" / "a.part"));

    auto object = *object_path(dir.path(), kAbc);
    // Storing a second copy must not rewrite the object: its write time stays the same and only
    // the staged copy is removed.
    auto before = fs::last_write_time(object);
    write_text(dir / "staging" / "b.part", "abc");
    ASSERT_TRUE(store_object(dir.path(), kAbc, dir / "staging" / "b.part"));
    EXPECT_FALSE(fs::exists(dir / "staging" / "b.part"));
    EXPECT_EQ(fs::last_write_time(object), before) << "the stored object is left alone";
    EXPECT_EQ(read_text(object), "abc");
}

// The mode of the object made from `content`.
fs::perms stored_mode(const std::string& content) {
    // Each call uses a fresh TempDir. symlink_status reads the object's own mode. perms::unknown
    // marks a failed hash or store.
    TempDir dir;
    write_text(dir / "staged", content);
    auto id = hash_file(dir / "staged");
    if (!id || !store_object(dir.path(), id->sha256, dir / "staged")) {
        return fs::perms::unknown;
    }
    return fs::symlink_status(*object_path(dir.path(), id->sha256)).permissions();
}

TEST(Store, ObjectsAreReadOnlyAndProgramsAlsoExecutable) {
#ifdef _WIN32
    // Windows has no executable bit: a program is read-only like any other object.
    const fs::perms kProgram = fs::perms(0444);
#else
    const fs::perms kProgram = fs::perms(0555);
#endif
    struct Case {
        std::string content;
        fs::perms mode;
    };
    // Only the start of the content counts. The seven-byte header and a leading #! make a program.
    // A lone #, the header cut to three bytes, or the same markers further into the text stay
    // plain data.
    const Case cases[] = {
        {std::string("\x7F"
                     "ELF\x02\x01\x01",
                     7),
         kProgram},
        {"#!/bin/sh\necho\n", kProgram},
        {"#!", kProgram},
        {"plain data", fs::perms(0444)},
        {"", fs::perms(0444)},
        {"#", fs::perms(0444)},
        {std::string("\x7F"
                     "EL",
                     3),
         fs::perms(0444)},
        {"ELF and #! further in", fs::perms(0444)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stored_mode(c.content), c.mode) << "content: " << c.content;
    }
}

TEST(Store, AnObjectChangedSinceItWasStoredIsReplaced) {
    // What a game could leave behind through a runtime file linked to the object.
    struct Case {
        std::string name;
        std::function<void(const fs::path& object)> damage;
    };
    // Each damage changes the object behind the store's back. Storing the same content again must
    // bring back the text, mode 0444 and the 3-byte size.
    const Case cases[] = {
        {"appended to",
         [](const fs::path& object) {
             // Write permission is added first because the object was stored read-only.
             fs::permissions(object, fs::perms::owner_write, fs::perm_options::add);
             std::ofstream(object, std::ios::app) << "more";
         }},
        {"overwritten in place, its mode opened up",
         [](const fs::path& object) {
             fs::permissions(object, fs::perms(0644));
             std::ofstream(object, std::ios::in | std::ios::out) << "ABC";
         }},
        {"truncated", [](const fs::path& object) { fs::resize_file(object, 0); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_text(dir / "a.part", "abc");
        ASSERT_TRUE(store_object(dir.path(), kAbc, dir / "a.part"));
        const fs::path object = *object_path(dir.path(), kAbc);
        c.damage(object);

        write_text(dir / "b.part", "abc");
        ASSERT_TRUE(store_object(dir.path(), kAbc, dir / "b.part")) << c.name;
        EXPECT_EQ(read_text(object), "abc") << c.name;
        EXPECT_EQ(fs::status(object).permissions(), fs::perms(0444)) << c.name;
        EXPECT_TRUE(has_object(dir.path(), kAbc, 3)) << c.name;
        EXPECT_FALSE(fs::exists(dir / "b.part")) << c.name;
    }
}

TEST(Store, HasObjectOfASizeWantsThatLengthAndNoLink) {
    TempDir dir;
    write_text(dir / "a.part", "abc");
    ASSERT_TRUE(store_object(dir.path(), kAbc, dir / "a.part"));
    EXPECT_TRUE(has_object(dir.path(), kAbc, 3));
    EXPECT_FALSE(has_object(dir.path(), kAbc, 4));
    // A malformed hash is never an object, even with the right size.
    EXPECT_FALSE(has_object(dir.path(), kAbc.substr(1), 3));

    write_text(dir / "elsewhere", "");
    const fs::path linked = *object_path(dir.path(), kEmpty);
    fs::create_directories(linked.parent_path());
    std::error_code no_link;
    // Making a symbolic link can fail here, so the error is captured and the test is skipped
    // instead of failing.
    fs::create_symlink(dir / "elsewhere", linked, no_link);
    if (no_link) {
        GTEST_SKIP() << "no symbolic link can be made here: " << no_link.message();
    }
    EXPECT_TRUE(has_object(dir.path(), kEmpty)) << "the plain test follows links";
    EXPECT_FALSE(has_object(dir.path(), kEmpty, 0)) << "a link is nobody's object";
}

TEST(Store, MalformedHashIsAMissingObject) {
    TempDir dir;
    write_text(dir / "x", "abc");
    std::string upper = kAbc;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(c));
    }
    // An uppercase hash is refused as a missing object and is never looked up as an object.
    EXPECT_EQ(store_object(dir.path(), upper, dir / "x").error(),
              LibraryError::missing_object(upper));
    EXPECT_FALSE(has_object(dir.path(), upper));
}

TEST(Store, AFolderInAnObjectsPlaceIsNoObject) {
    TempDir dir;
    // A directory at the object's path does not count as the object.
    fs::create_directories(*object_path(dir.path(), kAbc));
    EXPECT_FALSE(has_object(dir.path(), kAbc));
}

}  // namespace
}  // namespace tessovar::library
