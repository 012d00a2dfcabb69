#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asset_names.hpp"

namespace tessovar::app {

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
