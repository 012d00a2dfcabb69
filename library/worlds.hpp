#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/error.hpp"

namespace tessovar::library {

// One world of the saves folder: a sub-folder holding "world.dat".
struct World {
    std::string name;                          // invalid bytes shown as U+FFFD
    std::filesystem::file_time_type modified;  // of its world.dat

    bool operator==(const World&) const = default;
};

// The worlds, most recently played first; empty when the folder cannot be read.
std::vector<World> list_worlds(const std::filesystem::path& saves);

// A file time on the system clock. Times after the year 2200 count as that year: past 2262
// the system clock's nanoseconds would overflow, and no real world is saved so far ahead.
std::chrono::system_clock::time_point system_time(std::filesystem::file_time_type time);

// Whole seconds since 1970 (0 before it), the unit of backup stamps.
std::uint64_t unix_seconds(std::filesystem::file_time_type time);
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);

// The STAMP of a STAMP-before-ID folder name; nothing for anything else, ".part" included.
std::optional<std::uint64_t> parse_backup_name(const std::filesystem::path& path);

// Copies the saves folder to BACKUPS/STAMP-before-ID (via ".part"), unless the newest backup
// is still current, and keeps the `keep` newest. Returns the backup that holds the worlds as
// they are, or nothing when there are no worlds. The caller holds the library's lock: every
// STAMP-before-ID.part already there is what a backup or a prune cut short left, and goes
// first.
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, LibraryError> backup_worlds(
    const std::filesystem::path& saves, const std::filesystem::path& backups, const std::string& id,
    std::size_t keep);

// Removes all but the `keep` newest complete backups.
void prune_backups(const std::filesystem::path& backups, std::size_t keep);

}  // namespace tessovar::library
