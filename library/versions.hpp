#pragma once

#include <compare>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "library/error.hpp"
#include "library/records.hpp"

namespace tessovar::library {

// Orders version names by the numbers of their dotted core (the text before "-" or "+");
// pieces that are not numbers count as 0, missing pieces too.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

// Reads and checks one version file, including that it is named after its id.
[[nodiscard]] std::expected<Version, LibraryError> load_version(const std::filesystem::path& file);

struct VersionList {
    std::vector<Version> versions;     // newest first
    std::vector<LibraryError> errors;  // one per bad file, in file-name order
};

// Every *.json file of ROOT/versions; fails only when the folder cannot be listed.
[[nodiscard]] std::expected<VersionList, LibraryError> list_versions(
    const std::filesystem::path& root);

}  // namespace tessovar::library
