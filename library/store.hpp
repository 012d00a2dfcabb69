#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "library/error.hpp"

namespace tessovar::library {

// A content's SHA-256 as 64 lowercase hexadecimal characters, and its length in bytes.
struct ContentId {
    std::string sha256;
    std::uint64_t size = 0;

    bool operator==(const ContentId&) const = default;
};

// ROOT/objects/XX/HASH; nothing when the text is not a lowercase SHA-256.
std::optional<std::filesystem::path> object_path(const std::filesystem::path& root,
                                                 std::string_view sha256);

// True when the object exists as a regular file.
bool has_object(const std::filesystem::path& root, std::string_view sha256);

// True when the object exists as a regular file (not a link) of `size` bytes: an object whose
// length changed since it was stored is not the content its name promises.
bool has_object(const std::filesystem::path& root, std::string_view sha256, std::uint64_t size);

// ROOT/staging/NAME, where downloads wait to be checked.
std::filesystem::path staging_path(const std::filesystem::path& root, std::string_view name);

// SHA-256 over bytes fed in pieces, with their count.
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(ContentHasher&&) noexcept;
    ContentHasher& operator=(ContentHasher&&) noexcept;

    void update(const char* bytes, std::size_t size);
    ContentId finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Hashes a file, reading 64 KiB at a time into one buffer.
[[nodiscard]] std::expected<ContentId, LibraryError> hash_file(const std::filesystem::path& path);

// Moves an already verified file into the store under its hash, read-only (see
// object_mode.hpp), and flushes it and its folder to the disk. When the store holds that
// content already, sealed and of the same length, the given file is deleted instead; an object
// that is not (a game wrote through a link to it) is replaced by the verified file.
[[nodiscard]] std::expected<void, LibraryError> store_object(const std::filesystem::path& root,
                                                             std::string_view sha256,
                                                             const std::filesystem::path& file);

}  // namespace tessovar::library
