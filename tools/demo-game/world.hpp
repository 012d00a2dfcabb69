#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tessovar::demo {

// The one world the demo game keeps, as its folder name and the name shown on screen.
inline constexpr std::u8string_view kWorldFolder = u8"Демо-мир";
inline constexpr std::string_view kWorldFile = "world.dat";

// The world's name as UTF-8 text for the screen.
std::string world_name();

// What went wrong while saving the world; renders as one Russian line for the window.
struct WorldError {
    enum class Kind { NoSavesFolder, Io, Damaged };

    Kind kind;
    // The file or folder the message names; empty for NoSavesFolder.
    std::filesystem::path path;
    // The system's error text for Io; empty otherwise.
    std::string detail;

    std::string message() const;

    bool operator==(const WorldError&) const = default;
};

// The world as it stands after this run.
struct World {
    std::filesystem::path folder;
    std::string name;
    // How many times the world has been played, this run included.
    unsigned long long plays = 0;
    std::string version_id;
};

// `<roaming data folder>/Tessovar/saves`; nothing when the roaming folder is unknown or not an
// absolute path (a relative one would land the saves inside the version's runtime folder).
std::optional<std::filesystem::path> saves_folder();

// The version id: the launcher starts the game inside ROOT/runtime/ID, so it is the name of
// the working folder. Empty when the folder has no name (the file system's root).
std::string version_from_folder(const std::filesystem::path& working_folder);

// Creates the world under `saves` on the first run, else counts one more play; either way
// world.dat is rewritten atomically, so its last-write time moves forward. A world.dat that
// cannot be read as ours is left alone rather than overwritten.
[[nodiscard]] std::expected<World, WorldError> play_world(const std::filesystem::path& saves,
                                                          const std::string& version_id);

}  // namespace tessovar::demo
