#include <gtest/gtest.h>

#include "library/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::library {
namespace {

using tessovar::testing::read_text;
using tessovar::testing::TempDir;
using tessovar::testing::write_text;
namespace fs = std::filesystem;

const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Store, ObjectPathsNeedALowercaseHash) {
    EXPECT_EQ(object_path("/lib", kAbc), fs::path("/lib/objects/ba") / kAbc);
    std::string upper = kAbc;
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
    auto before = fs::last_write_time(object);
    write_text(dir / "staging" / "b.part", "abc");
    ASSERT_TRUE(store_object(dir.path(), kAbc, dir / "staging" / "b.part"));
    EXPECT_FALSE(fs::exists(dir / "staging" / "b.part"));
    EXPECT_EQ(fs::last_write_time(object), before) << "the stored object is left alone";
    EXPECT_EQ(read_text(object), "abc");
}

TEST(Store, MalformedHashIsAMissingObject) {
    TempDir dir;
    write_text(dir / "x", "abc");
    std::string upper = kAbc;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(c));
    }
    EXPECT_EQ(store_object(dir.path(), upper, dir / "x").error(),
              LibraryError::missing_object(upper));
    EXPECT_FALSE(has_object(dir.path(), upper));
}

TEST(Store, AFolderInAnObjectsPlaceIsNoObject) {
    TempDir dir;
    fs::create_directories(*object_path(dir.path(), kAbc));
    EXPECT_FALSE(has_object(dir.path(), kAbc));
}

}  // namespace
}  // namespace tessovar::library
