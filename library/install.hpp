#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <set>

#include "library/error.hpp"
#include "library/records.hpp"

namespace tessovar::library {

// Lays the version's files out from the store into ROOT/runtime/ID (built as ID.part and
// swapped in), then records the version. A failure leaves the previous version in place.
[[nodiscard]] std::expected<void, LibraryError> install_version(const std::filesystem::path& root,
                                                                const Version& version);

// Removes the objects no listed version uses and empties the staging folder but for the staged
// files in `keep` (a download still to come goes on from them); refuses (returns 0) while any
// version file cannot be read. Returns how many objects went.
[[nodiscard]] std::expected<std::size_t, LibraryError> prune_objects(
    const std::filesystem::path& root, const std::set<std::filesystem::path>& keep = {});

}  // namespace tessovar::library
