#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace tessovar::library {

// The one error of every library operation; each renders as one Russian line for the screen.
struct LibraryError {
    enum class Kind {
        Io,
        Json,
        BadName,
        RunOutside,
        MissingGame,
        BadFile,
        MissingObject,
        Misnamed
    };

    Kind kind;
    // The path the message names; empty for MissingObject.
    std::filesystem::path path;
    // The second value of the message: the system's error text, the JSON reader's message, the
    // version name, the run text, the entry's path text, the hash or the record's id.
    std::string detail;

    static LibraryError io(std::filesystem::path path, std::error_code code);
    static LibraryError json(std::filesystem::path path, std::string message);
    static LibraryError bad_name(std::filesystem::path file, std::string name);
    static LibraryError run_outside(std::filesystem::path file, std::string run);
    static LibraryError missing_game(std::filesystem::path game);
    static LibraryError bad_file(std::filesystem::path file, std::string entry_path);
    static LibraryError missing_object(std::string sha256);
    static LibraryError misnamed(std::filesystem::path file, std::string id);

    std::string message() const;

    bool operator==(const LibraryError&) const = default;
};

}  // namespace tessovar::library
