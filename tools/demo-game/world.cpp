/*
 * Keeps the demo game's single world on disk. saves_folder finds where the saves go; play_world
 * reads the play count in world.dat, adds one and rewrites the file through a temporary file
 * beside it. stored_plays decides whether an existing world.dat is ours, and anything else stops
 * play_world before it writes. WorldError turns each failure into one Russian line for the window,
 * and version_from_folder gives the id that play_world stores in the file.
 */
#include "tools/demo-game/world.hpp"

#include <fmt/format.h>

#include <charconv>
#include <sstream>

#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/replace_file.hpp"

namespace tessovar::demo {
namespace {

namespace fs = std::filesystem;

// The first line of world.dat; a file without it is not ours to overwrite.
constexpr std::string_view kHeader = "tessovar-demo-world 1";

// Copies the UTF-8 code units byte for byte into a std::string, so the u8 folder name can be
// formatted and shown.
std::string utf8(std::u8string_view text) {
    return {text.begin(), text.end()};
}

WorldError io_error(fs::path path, std::error_code code) {
    return {.kind = WorldError::Kind::Io,
            .path = std::move(path),
            .detail = platform::error_text(code)};
}

// The play count stored in world.dat; nothing when the text is not a world of ours.
std::optional<unsigned long long> stored_plays(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    // An empty file or a different first line means the text is not ours.
    if (!std::getline(lines, line) || line != kHeader) {
        return std::nullopt;
    }
    constexpr std::string_view kPlays = "plays ";
    while (std::getline(lines, line)) {
        // Lines without "plays " are skipped; the first "plays " line decides the result, and a
        // file without one yields nothing.
        if (!line.starts_with(kPlays)) {
            continue;
        }
        unsigned long long plays = 0;
        const char* first = line.data() + kPlays.size();
        const char* last = line.data() + line.size();
        auto [end, error] = std::from_chars(first, last, plays);
        // This rejects "plays " with no digits, trailing text such as "plays 3x", and a count too
        // large for unsigned long long.
        if (error != std::errc() || end != last || first == last) {
            return std::nullopt;
        }
        return plays;
    }
    return std::nullopt;
}

}  // namespace

std::string WorldError::message() const {
    switch (kind) {
        case Kind::NoSavesFolder:
            return "Мир не сохранён: не удалось определить папку данных пользователя";
        case Kind::Io:
            return fmt::format("Мир не сохранён: {}: {}", platform::path_text(path), detail);
        case Kind::Damaged:
            return fmt::format("Мир не сохранён: файл {} повреждён", platform::path_text(path));
    }
    // This line is reached only when kind holds a value outside the three enumerators.
    return {};
}

std::string world_name() {
    return utf8(kWorldFolder);
}

std::optional<fs::path> saves_folder() {
    auto roaming = platform::roaming_data_dir();
    if (!roaming || !roaming->is_absolute()) {
        return std::nullopt;
    }
    return *roaming / "Tessovar" / "saves";
}

std::string version_from_folder(const fs::path& working_folder) {
    // A trailing separator leaves an empty last element; the folder's name is the one before.
    fs::path name = working_folder.filename();
    // For "/a/b/", filename() is empty and the name comes from "/a/b"; for "/" there is no
    // relative path, so the empty name is kept.
    if (name.empty() && working_folder.has_relative_path()) {
        name = working_folder.parent_path().filename();
    }
    return platform::utf8_text(name);
}

std::expected<World, WorldError> play_world(const fs::path& saves, const std::string& version_id) {
    World world{
        .folder = saves / fs::path(kWorldFolder), .name = world_name(), .version_id = version_id};
    std::error_code code;
    fs::create_directories(world.folder, code);
    if (code) {
        return std::unexpected(io_error(world.folder, code));
    }

    fs::path file = world.folder / kWorldFile;
    unsigned long long previous = 0;
    // A missing file means a first run and leaves previous at 0; any other read failure stops
    // play_world with an Io error.
    if (auto text = platform::read_file(file)) {
        auto plays = stored_plays(*text);
        if (!plays) {
            return std::unexpected(WorldError{.kind = WorldError::Kind::Damaged, .path = file});
        }
        previous = *plays;
    } else if (text.error() != std::errc::no_such_file_or_directory) {
        return std::unexpected(io_error(file, text.error()));
    }
    // For example, a file saying "plays 2" gives previous 2, and the file is rewritten with plays
    // 3.
    world.plays = previous + 1;

    // Written beside the real file and renamed over it, so a crash never leaves half a world.
    fs::path temp = world.folder / (std::string(kWorldFile) + ".tmp");
    std::string content =
        fmt::format("{}\nplays {}\nversion {}\n", kHeader, world.plays, version_id);
    // The reported path is whichever file replace_file names in its error, which may be the
    // temporary file rather than world.dat.
    if (auto replaced = platform::replace_file(file, content, temp); !replaced) {
        return std::unexpected(io_error(replaced.error().path, replaced.error().code));
    }
    return world;
}

}  // namespace tessovar::demo
