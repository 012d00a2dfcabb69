#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessovar::app {

inline constexpr std::size_t kAssetCount = 38;

// The built-in pictures in their fixed order: every picture at scale 1, then every picture at
// scale 2 in the same order. The screen asks for them by these exact names.
// clang-format off
inline constexpr std::array<std::string_view, kAssetCount> kAssetNames = {
    "cube_grass@1", "cube_stone@1", "cube_cobble@1", "cube_planks@1", "cube_log@1",
    "cube_gold@1", "cube_diamond@1", "cube_obsidian@1", "cube_bench@1", "cube_furnace@1",
    "cube_barrel@1", "cube_snow@1", "cube_sand@1",
    "item_torch@1", "item_pick@1", "item_apple@1", "item_gold_ingot@1",
    "fire@1", "panorama@1",

    "cube_grass@2", "cube_stone@2", "cube_cobble@2", "cube_planks@2", "cube_log@2",
    "cube_gold@2", "cube_diamond@2", "cube_obsidian@2", "cube_bench@2", "cube_furnace@2",
    "cube_barrel@2", "cube_snow@2", "cube_sand@2",
    "item_torch@2", "item_pick@2", "item_apple@2", "item_gold_ingot@2",
    "fire@2", "panorama@2",
};
// clang-format on

// The pictures compiled into the program: PNG bytes by name. Paths may carry a leading "tex/";
// the rest must equal a table name exactly, and a missing scale never falls back to the other.
class AssetStore {
public:
    // `bytes` holds each picture's PNG file in the order of kAssetNames; the store only
    // refers to them, so they must outlive it (they are static data of the program).
    explicit AssetStore(const std::array<std::string_view, kAssetCount>& bytes) : bytes_(bytes) {}

    // The stored bytes, or nothing when no name matches.
    std::optional<std::string_view> load(std::string_view path) const;

    // Every table name that begins with the path's rest, in table order, as "tex/NAME".
    std::vector<std::string> list(std::string_view path) const;

private:
    std::array<std::string_view, kAssetCount> bytes_;
};

// The name under which the screen asks for a picture: "tex/NAME@2" when the window's scale
// factor is above 1.0, otherwise "tex/NAME@1".
std::string asset_name(std::string_view name, double scale_factor);

}  // namespace tessovar::app
