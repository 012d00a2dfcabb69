#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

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

// A system operation's result, its failure made an `Error` naming `path` (Error::io); the
// library's and the update's io_at below are this.
template <class Error, class T>
std::expected<T, Error> failure_at(const std::filesystem::path& path,
                                   std::expected<T, std::error_code> result) {
    if (!result) {
        return std::unexpected(Error::io(path, result.error()));
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

// A system operation's result, its failure made the library's error naming `path`; for passing
// it on:  TESSOVAR_TRY(io_at(folder, platform::sync_folder(folder)));
template <class T>
std::expected<T, LibraryError> io_at(const std::filesystem::path& path,
                                     std::expected<T, std::error_code> result) {
    return failure_at<LibraryError>(path, std::move(result));
}

// The same for a filesystem call that reports through an error code: nothing when it is clear.
inline std::expected<void, LibraryError> io_at(const std::filesystem::path& path,
                                               std::error_code code) {
    if (code) {
        return std::unexpected(LibraryError::io(path, code));
    }
    return {};
}

}  // namespace tessovar::library
