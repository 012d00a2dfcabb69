#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/error.hpp"
#include "library/library.hpp"
#include "library/versions.hpp"
#include "library/worlds.hpp"

// What the launcher shows of its library, read from disk in one go by a background job; the
// UI thread only applies it.
namespace tessovar::app::launcher {

// The worlds of the saves folder, and the folders that tell when they change.
struct WorldsReading {
    std::vector<library::World> worlds;  // newest first; none without a saves folder
    // The saves folder and its worlds' folders, or, while the saves folder does not exist yet,
    // the nearest folder above it that does, so that its creation is seen.
    std::vector<std::filesystem::path> watched;
    // When the read began, as numbered by the reads' clock: of two readings, the one with the
    // larger number saw the saves folder last.
    std::uint64_t number = 0;
};

// Numbers the reads of the worlds in the order they begin; shared by the jobs that read.
using ReadClock = std::atomic<std::uint64_t>;

// The versions with the remembered selection, and the worlds.
struct LibraryReading {
    std::optional<std::string> remembered;  // launcher.json's selection; none when unreadable
    std::expected<library::VersionList, library::LibraryError> list;
    WorldsReading worlds;
};

WorldsReading read_worlds(const library::Library& library, ReadClock& clock);
LibraryReading read_library(const library::Library& library, ReadClock& clock);

// The library opened (its folders made when missing) at `root`, and what it holds.
struct OpenedLibrary {
    library::Library library;
    LibraryReading reading;
};
std::expected<OpenedLibrary, library::LibraryError> open_and_read(const std::filesystem::path& root,
                                                                  ReadClock& clock);

}  // namespace tessovar::app::launcher
