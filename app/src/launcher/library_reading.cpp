/*
 * Reads what the launcher shows of its library, called from background jobs. read_worlds takes a
 * number from the shared clock, lists the worlds and picks the folders to watch. read_library adds
 * the remembered selection and the version list to that. open_and_read opens the library first and
 * hands back either its error or the library with its reading.
 */
#include "app/src/launcher/library_reading.hpp"

#include "library/records.hpp"
#include "platform/files.hpp"

namespace tessovar::app::launcher {

namespace fs = std::filesystem;

namespace {

// A missing saves folder is not watched itself; its nearest existing ancestor is. For /a/b/saves
// with only /a/b present, /a/b alone is watched. The loop stops at the root, and when nothing
// exists the list is empty.
std::vector<fs::path> watched_folders(const fs::path& saves,
                                      const std::vector<library::World>& worlds) {
    std::vector<fs::path> folders;
    // The error_code overload keeps is_directory from throwing; a failure counts as no folder.
    std::error_code error;
    if (fs::is_directory(saves, error)) {
        folders.push_back(saves);
        for (const library::World& world : worlds) {
            folders.push_back(saves / platform::utf8_path(world.name));
        }
        return folders;
    }
    for (fs::path above = saves.parent_path(); !above.empty(); above = above.parent_path()) {
        if (fs::is_directory(above, error)) {
            folders.push_back(above);
            break;
        }
        if (above == above.root_path()) {
            break;
        }
    }
    return folders;
}

}  // namespace

WorldsReading read_worlds(const library::Library& library, ReadClock& clock) {
    WorldsReading reading;
    // fetch_add returns the earlier value, so the first read is numbered 1, above worlds_shown_'s
    // starting 0.
    reading.number = clock.fetch_add(1) + 1;
    if (!library.saves) {
        // Without a saves folder the reading is still numbered, so it replaces an older one with
        // an empty list.
        return reading;
    }
    reading.worlds = library::list_worlds(*library.saves);
    reading.watched = watched_folders(*library.saves, reading.worlds);
    return reading;
}

LibraryReading read_library(const library::Library& library, ReadClock& clock) {
    auto state = library::load_state(library.root);
    // A launcher state that cannot be loaded gives no remembered selection, not an error.
    return {.remembered = state ? state->selected : std::nullopt,
            .list = library::list_versions(library.root),
            .worlds = read_worlds(library, clock)};
}

std::expected<OpenedLibrary, library::LibraryError> open_and_read(const fs::path& root,
                                                                  ReadClock& clock) {
    auto opened = library::Library::open(root);
    if (!opened) {
        return std::unexpected(std::move(opened).error());
    }
    LibraryReading reading = read_library(*opened, clock);
    return OpenedLibrary{std::move(*opened), std::move(reading)};
}

}  // namespace tessovar::app::launcher
