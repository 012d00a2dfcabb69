#include "library/store.hpp"

#include <openssl/evp.h>

#include <array>
#include <vector>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/object_mode.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

namespace fs = std::filesystem;

namespace {

std::string to_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace

std::optional<fs::path> object_path(const fs::path& root, std::string_view sha256) {
    if (!valid_sha256(sha256)) {
        return std::nullopt;
    }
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
    if (!fs::is_regular_file(fs::symlink_status(*path, error))) {
        return false;
    }
    auto held = fs::file_size(*path, error);
    return !error && held == size;
}

fs::path staging_path(const fs::path& root, std::string_view name) {
    return root / "staging" / std::string(name);
}

struct ContentHasher::State {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free};
    std::uint64_t count = 0;
};

ContentHasher::ContentHasher() : state_(std::make_unique<State>()) {
    // Only allocation can fail here, and then nothing else would work either.
    if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) != 1) {
        std::abort();
    }
}

ContentHasher::~ContentHasher() = default;
ContentHasher::ContentHasher(ContentHasher&&) noexcept = default;
ContentHasher& ContentHasher::operator=(ContentHasher&&) noexcept = default;

void ContentHasher::update(const char* bytes, std::size_t size) {
    EVP_DigestUpdate(state_->context.get(), bytes, size);
    state_->count += size;
}

ContentId ContentHasher::finish() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length);
    return {to_hex(digest.data(), length), state_->count};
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
    if (trusted_object(*target, file)) {
        return remove_file_if_exists(file);
    }
    // Sealed and flushed before it appears under its name, so that the name never stands for
    // a short or writable file, even after a power loss.
    TESSOVAR_TRY(seal_object(file));
    if (auto synced = platform::sync_file(file); !synced) {
        return std::unexpected(LibraryError::io(file, synced.error()));
    }
    const fs::path shard = target->parent_path();
    std::error_code error;
    bool made = fs::create_directories(shard, error);
    if (error) {
        return std::unexpected(LibraryError::io(shard, error));
    }
    if (made) {
        if (auto synced = platform::sync_folder(shard.parent_path()); !synced) {
            return std::unexpected(LibraryError::io(shard.parent_path(), synced.error()));
        }
    }
    if (auto moved = platform::rename_replace(file, *target); !moved) {
        return std::unexpected(LibraryError::io(*target, moved.error()));
    }
    if (auto synced = platform::sync_folder(shard); !synced) {
        return std::unexpected(LibraryError::io(shard, synced.error()));
    }
    return {};
}

}  // namespace tessovar::library
