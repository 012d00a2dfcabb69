/*
 * Tests the built-in picture table and AssetStore: the order of kAssetNames, exact lookup by name
 * with an optional leading "tex/", listing by prefix in table order, and the scale asset_name
 * chooses. The store built here holds each name as its own bytes, so every load shows which entry
 * it hit and a wrong match appears as a readable wrong name.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/src/assets.hpp"

namespace tessovar::app {
namespace {

// A store whose "bytes" are the names themselves, so every lookup shows which entry it hit.
AssetStore named_store() {
    // The views point at the table's own strings, which last as long as the program; entry i of
    // the store gets name i.
    std::array<std::string_view, kAssetCount> bytes;
    for (std::size_t i = 0; i < kAssetCount; ++i) {
        bytes[i] = kAssetNames[i];
    }
    return AssetStore(bytes);
}

TEST(AssetTable, ListsEveryPictureAtScaleOneThenAtScaleTwoInTheSameOrder) {
    // The table's second half repeats the first at scale 2: with p pictures, kAssetCount is 2p and
    // entry i + p is entry i with "@1" turned into "@2".
    constexpr std::size_t half = kAssetCount / 2;
    EXPECT_EQ(kAssetNames.front(), "cube_grass@1");
    EXPECT_EQ(kAssetNames[half - 1], "panorama@1");
    for (std::size_t i = 0; i < half; ++i) {
        std::string_view one = kAssetNames[i];
        // Stopping here keeps the substr below from cutting a name that lacks the two-character
        // suffix.
        ASSERT_TRUE(one.ends_with("@1")) << one;
        // "cube_grass@1" becomes "cube_grass@2".
        std::string two = std::string(one.substr(0, one.size() - 2)) + "@2";
        EXPECT_EQ(kAssetNames[half + i], two);
    }
}

struct LoadCase {
    std::string_view path;
    // nullopt means the path must find nothing.
    std::optional<std::string_view> found;
};

// Readable case names in test listings (the default prints the bytes of the views).
void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << '"' << c.path << '"';
}

class AssetLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(AssetLoad, MatchesOneNameExactly) {
    // A fresh named_store is built for each case, so no case depends on another.
    EXPECT_EQ(named_store().load(GetParam().path), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AssetLoad,
    testing::Values(
        LoadCase{"tex/cube_grass@1", "cube_grass@1"}, LoadCase{"cube_grass@1", "cube_grass@1"},
        LoadCase{"tex/cube_grass@2", "cube_grass@2"}, LoadCase{"panorama@2", "panorama@2"},
        LoadCase{"tex/item_gold_ingot@1", "item_gold_ingot@1"},
        // No third scale and no fall-back to another one.
        LoadCase{"tex/cube_grass@3", std::nullopt}, LoadCase{"cube_grass@3", std::nullopt},
        // Names are case-sensitive.
        LoadCase{"tex/Cube_grass@1", std::nullopt}, LoadCase{"Cube_grass@1", std::nullopt},
        LoadCase{"TEX/cube_grass@1", std::nullopt},
        // The suffix is part of the name.
        LoadCase{"tex/cube_grass", std::nullopt}, LoadCase{"cube_grass", std::nullopt},
        // Only one leading "tex/" is taken off, and only a leading one.
        LoadCase{"tex/tex/cube_grass@1", std::nullopt},
        LoadCase{"pictures/tex/cube_grass@1", std::nullopt}, LoadCase{"tex/", std::nullopt},
        LoadCase{"", std::nullopt}));

TEST(AssetStore, GivesEachNameItsOwnBytes) {
    AssetStore store = named_store();
    for (std::string_view name : kAssetNames) {
        // Every name loads its own bytes, so no two entries of the table meet in a lookup.
        EXPECT_EQ(store.load(name), name);
    }
}

struct ListCase {
    std::string_view path;
    std::vector<std::string> names;
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << '"' << c.path << '"';
}

class AssetList : public testing::TestWithParam<ListCase> {};

TEST_P(AssetList, ReturnsMatchingNamesInTableOrder) {
    // Listed names always carry "tex/", whether or not the query did, and come in table order: all
    // pictures at scale 1 before any at scale 2.
    EXPECT_EQ(named_store().list(GetParam().path), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Prefixes, AssetList,
    testing::Values(ListCase{"tex/cube_grass", {"tex/cube_grass@1", "tex/cube_grass@2"}},
                    ListCase{"cube_grass", {"tex/cube_grass@1", "tex/cube_grass@2"}},
                    ListCase{"tex/item_",
                             {"tex/item_torch@1", "tex/item_pick@1", "tex/item_apple@1",
                              "tex/item_gold_ingot@1", "tex/item_torch@2", "tex/item_pick@2",
                              "tex/item_apple@2", "tex/item_gold_ingot@2"}},
                    ListCase{"fire@2", {"tex/fire@2"}}, ListCase{"tex/Fire", {}},
                    ListCase{"tex/moon", {}}));

// An empty path and a bare "tex/" both match every entry, while load finds nothing for either.
TEST(AssetList, AnEmptyPrefixListsTheWholeTable) {
    for (std::string_view path : {"", "tex/"}) {
        std::vector<std::string> names = named_store().list(path);
        ASSERT_EQ(names.size(), kAssetCount);
        for (std::size_t i = 0; i < kAssetCount; ++i) {
            EXPECT_EQ(names[i], "tex/" + std::string(kAssetNames[i]));
        }
    }
}

struct ScaleCase {
    double scale;
    std::string_view name;
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << "scale " << c.scale;
}

class AssetName : public testing::TestWithParam<ScaleCase> {};

TEST_P(AssetName, TakesScaleTwoAboveFactorOne) {
    // A scale of 1 or below picks "@1", anything above 1 picks "@2", and nothing picks a third
    // scale: 1.25 already takes "@2" and 3.0 stays at "@2".
    EXPECT_EQ(asset_name("cube_grass", GetParam().scale), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Scales, AssetName,
                         testing::Values(ScaleCase{0.75, "tex/cube_grass@1"},
                                         ScaleCase{1.0, "tex/cube_grass@1"},
                                         ScaleCase{1.25, "tex/cube_grass@2"},
                                         ScaleCase{2.0, "tex/cube_grass@2"},
                                         ScaleCase{3.0, "tex/cube_grass@2"}));

TEST(AssetName, IsFoundInTheStoreAtBothScales) {
    AssetStore store = named_store();
    // asset_name gives "tex/..." and load takes that prefix off, so the two meet: fire at 1.5
    // loads "fire@2".
    EXPECT_EQ(store.load(asset_name("fire", 1.0)), "fire@1");
    EXPECT_EQ(store.load(asset_name("fire", 1.5)), "fire@2");
}

}  // namespace
}  // namespace tessovar::app
