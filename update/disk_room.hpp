#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "library/records.hpp"
#include "update/manifest.hpp"

namespace tessovar::update {

// What the library's file system does to what an installation writes on it.
struct DiskFacts {
    // A version's files are links into the store; where links cannot be made (FAT32, exFAT,
    // some network shares) the installation copies every file instead.
    bool links = true;
    // Every file takes whole units of this many bytes, however short it is.
    std::uint64_t unit = 1;

    bool operator==(const DiskFacts&) const = default;
};

// Learns the facts of the library at `root`: a probe file linked and removed again in its
// staging folder, and the file system's allocation unit. What cannot be learned is taken as it
// was before asking: links work, and files take their own length.
DiskFacts disk_facts(const std::filesystem::path& root);

// Room the library's file system needs for what `check` offers, beyond what the store and the
// staging folder hold already: the `missing` files (missing_files), a copy of every file of the
// version where links cannot be made, the launcher build (staged, then copied beside the
// launcher), each rounded up to whole allocation units, and a margin for the records, folders
// and links of the installation.
inline constexpr std::uint64_t kSpaceMargin = 16ULL * 1024 * 1024;
std::uint64_t space_needed(const std::filesystem::path& root,
                           const std::vector<library::FileRef>& missing, const UpdateCheck& check,
                           const DiskFacts& disk);

}  // namespace tessovar::update
