/*
 * Lays out the content store, where each verified file lives once under ROOT/objects by its
 * SHA-256, and hashes files for it. object_path is the single place that turns a hash into a
 * location, and it rejects any text that is not a valid hash, so has_object and store_object never
 * touch a path built from bad input. Downloads wait under staging until hash_file has checked
 * them. store_object then seals, flushes and renames each one into its shard, or drops it when an
 * equal-length sealed object is already there.
 */
#include "library/store.hpp"

#include <array>
#include <vector>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/object_mode.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

std::optional<fs::path> object_path(const fs::path& root, std::string_view sha256) {
    if (!valid_sha256(sha256)) {
        return std::nullopt;
    }
    // A hash starting with 3f goes to ROOT/objects/3f/, with the full 64-character hash as the
    // file name.
    return root / "objects" / std::string(sha256.substr(0, 2)) / std::string(sha256);
}

bool has_object(const fs::path& root, std::string_view sha256) {
    auto path = object_path(root, sha256);
    return path && is_file(*path);
}

bool has_object(const fs::path& root, std::string_view sha256, std::uint64_t size) {
    auto path = object_path(root, sha256);
    if (!path) {
        return false;
    }
    std::error_code error;
    // symlink_status does not follow links, so a link placed under an object's name counts as no
    // object.
    if (!fs::is_regular_file(fs::symlink_status(*path, error))) {
        return false;
    }
    auto held = fs::file_size(*path, error);
    // A stat error and a length mismatch both count as not holding the object.
    return !error && held == size;
}

fs::path staging_path(const fs::path& root, std::string_view name) {
    return root / "staging" / platform::utf8_path(name);
}

std::expected<ContentId, LibraryError> hash_file(const fs::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) {
        return std::unexpected(LibraryError::io(path, file.error()));
    }
    ContentHasher hasher;
    std::vector<char> buffer(65536);
    for (;;) {
        auto n = file->read(buffer.data(), buffer.size());
        if (!n) {
            return std::unexpected(LibraryError::io(path, n.error()));
        }
        if (*n == 0) {
            // finish also reports how many bytes were fed, so a file cut short shows up in the
            // size as well as in the hash.
            return hasher.finish();
        }
        hasher.update(buffer.data(), *n);
    }
}

namespace {

// Whether the store's object can stand for the verified `file`: a sealed regular file of the
// same length. Same-length changes need a full check (check_store) to be found.
bool trusted_object(const fs::path& object, const fs::path& file) {
    std::error_code error;
    auto status = fs::symlink_status(object, error);
    // A writable object may have been changed through a runtime link, so only a sealed regular
    // file can stand in for the new one.
    if (error || !fs::is_regular_file(status) || !is_read_only(status.permissions())) {
        return false;
    }
    auto held = fs::file_size(object, error);
    if (error) {
        return false;
    }
    auto given = fs::file_size(file, error);
    return !error && held == given;
}

}  // namespace

std::expected<void, LibraryError> store_object(const fs::path& root, std::string_view sha256,
                                               const fs::path& file) {
    auto target = object_path(root, sha256);
    if (!target) {
        return std::unexpected(LibraryError::missing_object(std::string(sha256)));
    }
    // The existing object is kept and the verified duplicate is deleted, leaving the store
    // unchanged.
    if (trusted_object(*target, file)) {
        return remove_file_if_exists(file);
    }
    // Sealed and flushed before it appears under its name, so that the name never stands for
    // a short or writable file, even after a power loss.
    TESSOVAR_TRY(seal_object(file));
    TESSOVAR_TRY(io_at(file, platform::sync_file(file)));
    const fs::path shard = target->parent_path();
    std::error_code error;
    bool made = fs::create_directories(shard, error);
    TESSOVAR_TRY(io_at(shard, error));
    // create_directories returns true only when it made the shard. The objects folder is then
    // flushed so that the new shard's entry survives a power loss.
    if (made) {
        TESSOVAR_TRY(io_at(shard.parent_path(), platform::sync_folder(shard.parent_path())));
    }
    // Replaces any untrusted object with the same name in one step, so readers see either the old
    // file or the sealed new one.
    TESSOVAR_TRY(io_at(*target, platform::rename_replace(file, *target)));
    // Flushing the shard makes the rename itself durable; without it the object could vanish after
    // a power loss.
    TESSOVAR_TRY(io_at(shard, platform::sync_folder(shard)));
    return {};
}

}  // namespace tessovar::library
