/*
 * Looks up the built-in pictures' bytes by name and lists names by prefix, after dropping one
 * optional leading "tex/" from the path. kAssetNames and bytes_ share one index order, so a name's
 * position in the table picks its bytes.
 */
#include "app/src/assets.hpp"

#include <fmt/format.h>

namespace tessovar::app {

namespace {

constexpr std::string_view kFolder = "tex/";

std::string_view without_folder(std::string_view path) {
    // Only one leading "tex/" goes, so "tex/tex/a" is looked up as "tex/a".
    if (path.starts_with(kFolder)) {
        path.remove_prefix(kFolder.size());
    }
    return path;
}

}  // namespace

std::optional<std::string_view> AssetStore::load(std::string_view path) const {
    std::string_view name = without_folder(path);
    // A linear scan is plenty for 38 entries; string_view compares lengths before bytes.
    for (std::size_t i = 0; i < kAssetCount; ++i) {
        if (kAssetNames[i] == name) {
            return bytes_[i];
        }
    }
    return std::nullopt;
}

std::vector<std::string> AssetStore::list(std::string_view path) const {
    std::string_view prefix = without_folder(path);
    std::vector<std::string> names;
    for (std::string_view name : kAssetNames) {
        // An empty rest, from "" or "tex/", lists every name.
        if (name.starts_with(prefix)) {
            names.push_back(fmt::format("{}{}", kFolder, name));
        }
    }
    return names;
}

std::string asset_name(std::string_view name, double scale_factor) {
    // Only the two scales exist: 1.5 gives "tex/NAME@2", and 1.0 or 0.5 give "tex/NAME@1".
    return fmt::format("{}{}@{}", kFolder, name, scale_factor > 1.0 ? 2 : 1);
}

}  // namespace tessovar::app
