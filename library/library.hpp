#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "library/error.hpp"
#include "library/records.hpp"

namespace tessovar::library {

// The open game library. Holds no data: every operation reads and writes the disk.
struct Library {
    std::filesystem::path root;                  // absolute
    std::optional<std::filesystem::path> saves;  // the game's saves folder, if known

    // Creates objects, versions, runtime, backups and staging under `root`, stopping at the
    // first folder that cannot be made, and the writers' lock file (library_lock.hpp).
    [[nodiscard]] static std::expected<Library, LibraryError> open(
        const std::filesystem::path& root);

    // The library at `root` as it is, creating nothing: for work that only reads it, or that
    // may fail before it writes anything.
    [[nodiscard]] static std::expected<Library, LibraryError> at(const std::filesystem::path& root);

    bool operator==(const Library&) const = default;
};

// ROOT/versions/ID.json; no check of its own.
std::filesystem::path version_file(const std::filesystem::path& root, std::string_view id);

// launcher.json; an absent file is an empty state, a damaged one an error.
[[nodiscard]] std::expected<State, LibraryError> load_state(const std::filesystem::path& root);
[[nodiscard]] std::expected<void, LibraryError> save_state(const std::filesystem::path& root,
                                                           const State& state);

}  // namespace tessovar::library
