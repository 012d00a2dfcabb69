#include "update/body_writer.hpp"

#include <fmt/format.h>

#include "update/download.hpp"

namespace tessovar::update {

namespace fs = std::filesystem;

BodyWriter::BodyWriter(std::string address, const library::FileRef& entry, fs::path temporary,
                       Progress& progress)
    : address_(std::move(address)),
      entry_(entry),
      temporary_(std::move(temporary)),
      // One byte past the size shows a longer body; a size with no byte past it cannot be met.
      limit_(entry.size < UINT64_MAX ? entry.size + 1 : UINT64_MAX),
      progress_(progress) {}

bool BodyWriter::take(std::string_view piece) {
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

std::expected<void, UpdateError> BodyWriter::prove(
    const std::expected<void, HttpFailure>& fetched) {
    if (create_error_) {
        return std::unexpected(UpdateError::io(temporary_, *create_error_));
    }
    if (write_error_) {
        return std::unexpected(UpdateError::connect(address_, *write_error_));
    }
    bool stopped_at_limit =
        !fetched && fetched.error().kind == HttpFailure::Kind::Stopped && count_ >= limit_;
    if (!fetched && !stopped_at_limit) {
        return std::unexpected(UpdateError::from_http(address_, fetched.error()));
    }
    // An empty body never reached take().
    if (!file_ && !open()) {
        return std::unexpected(UpdateError::io(temporary_, *create_error_));
    }
    if (!flush()) {
        return std::unexpected(UpdateError::connect(address_, *write_error_));
    }
    // Nothing more comes: the buffer's memory goes back before the file waits for its turn.
    std::string().swap(buffer_);
    library::ContentId got = hasher_.finish();
    if (got.size != entry_.size) {
        return std::unexpected(UpdateError::corrupt(
            entry_.path, fmt::format("{} байт вместо {}", got.size, entry_.size)));
    }
    if (got.sha256 != entry_.sha256) {
        return std::unexpected(UpdateError::corrupt(entry_.path, "хэш не сошёлся"));
    }
    return {};
}

std::expected<void, UpdateError> BodyWriter::finish() {
    if (auto done = file_->finish(); !done) {
        return std::unexpected(UpdateError::connect(address_, platform::error_text(done.error())));
    }
    file_.reset();
    return {};
}

bool BodyWriter::open() {
    auto file = platform::OutputFile::create(temporary_);
    if (!file) {
        create_error_ = file.error();
        return false;
    }
    file_.emplace(std::move(*file));
    buffer_.reserve(kBufferSize);
    return true;
}

bool BodyWriter::flush() {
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

}  // namespace tessovar::update
