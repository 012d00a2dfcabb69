#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "library/error.hpp"

namespace tessovar::update {

struct HttpFailure;

// The one error of every update operation; each renders as one Russian line.
struct UpdateError {
    enum class Kind {
        LibraryFailure,
        Io,
        Connect,
        HttpStatus,
        TooLarge,
        NoKeys,
        BadKey,
        BadSignature,
        BadManifest,
        Corrupt,
        NoSpace,   // the build does not fit on the library's disk: refused before it starts
        DiskFull,  // the disk filled while the build was being written
    };
    // What is wrong with a line of release keys text (BadKey).
    enum class KeyFault {
        NotHex,         // not 64 hexadecimal characters
        NotCurvePoint,  // 64 of them, but no point of the curve: no public key at all
        SecretHalf,     // the mark keygen puts on a secret key file
    };

    Kind kind;
    std::optional<library::LibraryError> library;  // LibraryFailure
    std::filesystem::path path;                    // Io, Corrupt
    std::string address;                           // Connect, HttpStatus, TooLarge
    // System error, client message, manifest or corruption text; for BadKey where the keys
    // text came from as the user named it (empty for the built-in keys), never the line itself.
    std::string detail;
    std::uint16_t status = 0;               // HttpStatus
    std::uint64_t needed = 0;               // NoSpace: bytes
    std::uint64_t available = 0;            // NoSpace: bytes
    std::size_t line = 0;                   // BadKey: the line's number, from 1
    KeyFault key_fault = KeyFault::NotHex;  // BadKey

    static UpdateError library_failure(library::LibraryError error);
    static UpdateError io(std::filesystem::path path, std::error_code code);
    static UpdateError connect(std::string address, std::string message);
    static UpdateError http_status(std::string address, std::uint16_t status);
    static UpdateError too_large(std::string address);
    // A request to `address` that gave no body: the server's status, or the client's message.
    static UpdateError from_http(std::string address, const HttpFailure& failure);
    static UpdateError no_keys();
    static UpdateError bad_key(std::string source, std::size_t line, KeyFault fault);
    static UpdateError bad_signature();
    static UpdateError bad_manifest(std::string message);
    static UpdateError corrupt(std::filesystem::path file, std::string message);
    static UpdateError no_space(std::filesystem::path folder, std::uint64_t needed,
                                std::uint64_t available);
    static UpdateError disk_full(std::filesystem::path folder);
    // A failed write to a file in `folder`: the full disk named in words of its own (the
    // system's text may be English, and a full disk is no network fault), else the file and
    // the system's text.
    static UpdateError write_failure(const std::filesystem::path& folder,
                                     const std::filesystem::path& file, std::error_code code);

    std::string message() const;

    bool operator==(const UpdateError&) const = default;
};

// A system operation's result, its failure made the update's error naming `path`; for passing
// it on with TESSOVAR_TRY.
template <class T>
std::expected<T, UpdateError> io_at(const std::filesystem::path& path,
                                    std::expected<T, std::error_code> result) {
    return library::failure_at<UpdateError>(path, std::move(result));
}

}  // namespace tessovar::update
