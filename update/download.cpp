#include "update/download.hpp"

#include <fmt/format.h>

#include <set>

#include "library/file_ops.hpp"
#include "library/install.hpp"
#include "library/library_lock.hpp"
#include "library/store.hpp"
#include "platform/files.hpp"
#include "update/self_update.hpp"

namespace tessovar::update {

namespace fs = std::filesystem;
using library::FileRef;

namespace {

// Receives a body: hashes every piece and gathers it in one 64 KiB buffer that is written out
// whenever it fills, counts it, and stops one byte past the expected size so that a
// misbehaving server cannot fill the disk.
class HashingWriter {
public:
    static constexpr std::size_t kBufferSize = 65536;

    HashingWriter(const fs::path& temporary, std::uint64_t limit, Progress& progress)
        : temporary_(temporary), limit_(limit), progress_(progress) {
        buffer_.reserve(kBufferSize);
    }

    bool take(std::string_view piece) {
        if (!file_ && !open()) {
            return false;
        }
        std::uint64_t room = limit_ - count_;
        if (piece.size() > room) {
            piece = piece.substr(0, static_cast<std::size_t>(room));
        }
        hasher_.update(piece.data(), piece.size());
        count_ += piece.size();
        while (!piece.empty()) {
            std::size_t taken = std::min(piece.size(), kBufferSize - buffer_.size());
            buffer_.append(piece.substr(0, taken));
            piece.remove_prefix(taken);
            if (buffer_.size() == kBufferSize && !flush()) {
                return false;
            }
        }
        return count_ < limit_;
    }

    // Opens the file for an empty body, which never reaches take().
    bool open() {
        auto file = platform::OutputFile::create(temporary_);
        if (!file) {
            create_error_ = file.error();
            return false;
        }
        file_.emplace(std::move(*file));
        return true;
    }

    std::expected<void, std::string> finish() {
        if (!flush()) {
            return std::unexpected(*write_error_);
        }
        // Flushed to the disk before the store may rename it under its hash: after a power
        // loss a short file must not sit there under a valid name.
        if (auto done = file_->finish(); !done) {
            return std::unexpected(platform::error_text(done.error()));
        }
        return {};
    }

    library::ContentId result() { return hasher_.finish(); }
    bool opened() const { return file_.has_value(); }
    std::optional<std::error_code> create_error() const { return create_error_; }
    const std::optional<std::string>& write_error() const { return write_error_; }
    bool reached_limit() const { return count_ >= limit_; }

private:
    bool flush() {
        if (buffer_.empty()) {
            return true;
        }
        if (auto written = file_->write(buffer_); !written) {
            write_error_ = platform::error_text(written.error());
            return false;
        }
        progress_.done.fetch_add(buffer_.size());
        buffer_.clear();
        return true;
    }

    fs::path temporary_;
    std::uint64_t limit_;
    Progress& progress_;
    library::ContentHasher hasher_;
    std::uint64_t count_ = 0;
    std::string buffer_;
    std::optional<platform::OutputFile> file_;
    std::optional<std::error_code> create_error_;
    std::optional<std::string> write_error_;
};

std::expected<void, UpdateError> fetch_into(const HttpClient& client, const std::string& address,
                                            const FileRef& entry, const fs::path& temporary,
                                            Progress& progress) {
    // One byte past the size shows a longer body; a size with no byte past it cannot be met.
    std::uint64_t limit = entry.size < UINT64_MAX ? entry.size + 1 : UINT64_MAX;
    HashingWriter writer(temporary, limit, progress);
    auto fetched =
        client.get(address, [&](std::string_view piece) { return writer.take(piece); });
    if (auto error = writer.create_error()) {
        return std::unexpected(UpdateError::io(temporary, *error));
    }
    if (auto error = writer.write_error()) {
        return std::unexpected(UpdateError::connect(address, *error));
    }
    bool stopped_at_limit = !fetched && fetched.error().kind == HttpFailure::Kind::Stopped &&
                            writer.reached_limit();
    if (!fetched && !stopped_at_limit) {
        return std::unexpected(UpdateError::from_http(address, fetched.error()));
    }
    if (!writer.opened() && !writer.open()) {
        return std::unexpected(UpdateError::io(temporary, *writer.create_error()));
    }
    if (auto finished = writer.finish(); !finished) {
        return std::unexpected(UpdateError::connect(address, finished.error()));
    }
    library::ContentId got = writer.result();
    if (got.size != entry.size) {
        return std::unexpected(UpdateError::corrupt(
            entry.path, fmt::format("{} байт вместо {}", got.size, entry.size)));
    }
    if (got.sha256 != entry.sha256) {
        return std::unexpected(UpdateError::corrupt(entry.path, "хэш не сошёлся"));
    }
    return {};
}

}  // namespace

std::expected<void, UpdateError> download_file(const HttpClient& client,
                                               const std::string& address, const FileRef& entry,
                                               const fs::path& temporary, Progress& progress) {
    auto fetched = fetch_into(client, address, entry, temporary, progress);
    if (!fetched) {
        (void)library::remove_file_if_exists(temporary);
    }
    return fetched;
}

std::expected<std::string, UpdateError> download_version(const Updater& updater,
                                                         const HttpClient& client,
                                                         const library::Library& library,
                                                         const UpdateCheck& check,
                                                         Progress& progress) {
    const fs::path& root = library.root;
    std::vector<FileRef> selected;
    std::set<std::string> chosen;
    for (const FileRef& entry : check.platform.files) {
        // An object whose length changed since it was stored is fetched again.
        if (library::has_object(root, entry.sha256, entry.size) ||
            !chosen.insert(entry.sha256).second) {
            continue;
        }
        selected.push_back(entry);
    }
    // Checked manifests keep sizes small, but a total must never wrap round to a small one.
    std::uint64_t total = 0;
    for (const FileRef& entry : selected) {
        total = entry.size > UINT64_MAX - total ? UINT64_MAX : total + entry.size;
    }
    progress.total.fetch_add(total);

    for (const FileRef& entry : selected) {
        fs::path temporary = library::staging_path(root, entry.sha256 + ".part");
        if (auto fetched = download_file(client, updater.file_address(entry.sha256), entry,
                                         temporary, progress);
            !fetched) {
            return std::unexpected(fetched.error());
        }
        if (auto stored = library::store_object(root, entry.sha256, temporary); !stored) {
            return std::unexpected(UpdateError::library_failure(stored.error()));
        }
    }
    library::Version version = version_record(check);
    if (auto installed = library::install_version(root, version); !installed) {
        return std::unexpected(UpdateError::library_failure(installed.error()));
    }
    if (auto pruned = library::prune_objects(root); !pruned) {
        return std::unexpected(UpdateError::library_failure(pruned.error()));
    }
    return version.id;
}

std::expected<InstallResult, UpdateError> install_update(
    const Updater& updater, const library::Library& library, const UpdateCheck& check,
    const std::optional<fs::path>& exe, Progress& progress) {
    // Another process's pruning would take this one's staging files away, and this one's its.
    auto lock = library::lock_library(library.root, library::kLibraryLockWait);
    if (!lock) {
        return std::unexpected(UpdateError::library_failure(lock.error()));
    }
    InstallResult result;
    HttpClient client = download_client(updater);
    if (check.version_available) {
        auto version = download_version(updater, client, library, check, progress);
        if (!version) {
            return std::unexpected(version.error());
        }
        result.version = *version;
    }
    if (check.launcher_update) {
        if (auto swapped = download_launcher(updater, client, library, *check.launcher_update,
                                             exe.value_or(fs::path()), progress);
            !swapped) {
            return std::unexpected(swapped.error());
        }
        result.launcher_version = check.launcher_update->version;
    }
    return result;
}

}  // namespace tessovar::update
