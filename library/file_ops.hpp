#pragma once

#include <expected>
#include <filesystem>
#include <vector>

#include "library/error.hpp"

namespace tessovar::library {

using Done = std::expected<void, LibraryError>;

// Metadata tests that never throw: false when the metadata cannot be read.
bool is_file(const std::filesystem::path& path);       // a regular file, links followed
bool is_folder(const std::filesystem::path& path);     // a folder, links followed
bool entry_exists(const std::filesystem::path& path);  // anything, the link itself counts

// Full paths of a folder's entries, sorted by name bytes.
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, LibraryError> list_dir(
    const std::filesystem::path& folder);

// Remove a folder with everything in it / one file; "not found" is success. Links are removed
// themselves, never followed: a link inside the tree takes nothing outside it along. A tree
// removal refuses anything but a folder, and a file removal refuses a folder, so that neither
// takes more than its caller meant.
Done remove_tree_if_exists(const std::filesystem::path& path);
Done remove_file_if_exists(const std::filesystem::path& path);

}  // namespace tessovar::library
