#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "library/error.hpp"

namespace tessovar::library {

// Bytes to hash and hashed so far, shared with whoever draws the progress.
struct RepairProgress {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
};

// What a repair found and did.
struct RepairReport {
    std::size_t objects = 0;                     // objects hashed against their names
    std::vector<std::filesystem::path> removed;  // store entries that were not what their name says
    std::size_t sealed = 0;                      // objects given their read-only mode
    std::vector<std::string> whole;              // versions whose folder matched their record
    std::vector<std::string> rebuilt;            // laid out again from the store
    std::vector<std::string> dropped;            // unrecorded: the store lacks their files
    std::vector<std::filesystem::path> leftovers;  // unfinished or orphaned runtime folders removed
    std::vector<LibraryError> unreadable;          // version files that cannot be read: left alone
    std::vector<LibraryError> failures;            // repairs that failed; the others went on

    // Whether the library was whole before: nothing needed mending and nothing is left broken.
    bool was_whole() const;
};

// Checks the whole library and mends what it can:
// - every object is hashed against its name; one that differs (or is no regular file, or lies
//   in the wrong shard) is removed, so that the next update fetches it again; good ones that
//   are still writable are sealed;
// - every recorded version's runtime folder must hold each recorded file with its content;
//   a damaged or missing folder is laid out again from the store when the store has every
//   file, and otherwise the version's record and folder are removed, so that the next update
//   offers it again;
// - unfinished (ID.part, ID.old) and orphaned folders (of no version file) under runtime go.
// Fails only when the store or the versions cannot be listed at all.
[[nodiscard]] std::expected<RepairReport, LibraryError> repair_library(
    const std::filesystem::path& root, RepairProgress& progress);

}  // namespace tessovar::library
