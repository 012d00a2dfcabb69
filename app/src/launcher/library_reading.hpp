#pragma once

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
};

// The versions with the remembered selection, and the worlds.
struct LibraryReading {
    std::optional<std::string> remembered;  // launcher.json's selection; none when unreadable
    std::expected<library::VersionList, library::LibraryError> list;
    WorldsReading worlds;
};

WorldsReading read_worlds(const library::Library& library);
LibraryReading read_library(const library::Library& library);

// The library opened (its folders made when missing) at `root`, and what it holds.
struct OpenedLibrary {
    library::Library library;
    LibraryReading reading;
};
std::expected<OpenedLibrary, library::LibraryError> open_and_read(
    const std::filesystem::path& root);

}  // namespace tessovar::app::launcher
