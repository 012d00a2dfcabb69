#include "update/body_writer.hpp"

#include <fmt/format.h>

#include "library/file_ops.hpp"
#include "update/download.hpp"

namespace tessovar::update {

namespace fs = std::filesystem;

namespace {

// A failure of this file's bytes that asking again may cure.
HttpFailure passing(std::string message) {
    return HttpFailure{.kind = HttpFailure::Kind::Transport,
                       .status = 0,
                       .message = std::move(message),
                       .transient = true,
                       .retry_after = std::nullopt};
}

}  // namespace

BodyWriter::BodyWriter(std::string address, const library::FileRef& entry, fs::path temporary,
                       fs::path disk, Progress& progress)
    : address_(std::move(address)),
      entry_(entry),
      temporary_(std::move(temporary)),
      disk_(std::move(disk)),
      // One byte past the size shows a longer body; a size with no byte past it cannot be met.
      limit_(entry.size < UINT64_MAX ? entry.size + 1 : UINT64_MAX),
      progress_(progress) {}

void BodyWriter::pick_up() {
    std::error_code error;
    auto status = fs::symlink_status(temporary_, error);
    if (error || !fs::exists(status)) {
        return;
    }
    auto size = fs::is_regular_file(status) ? fs::file_size(temporary_, error) : UINT64_MAX;
    auto input = platform::InputFile::open(temporary_);
    if (error || size == 0 || size > entry_.size || !input) {
        (void)library::remove_file_if_exists(temporary_);
        return;
    }
    // Hashed aside, so that a part that cannot be taken up leaves the writer as it was.
    library::ContentHasher hasher;
    std::string chunk(kBufferSize, '\0');
    std::uint64_t read = 0;
    for (;;) {
        auto got = input->read(chunk.data(), chunk.size());
        if (!got || read + *got > size) {
            (void)library::remove_file_if_exists(temporary_);
            return;
        }
        if (*got == 0) {
            break;
        }
        hasher.update(chunk.data(), *got);
        read += *got;
    }
    auto file = platform::OutputFile::open_end(temporary_);
    if (!file) {
        (void)library::remove_file_if_exists(temporary_);
        return;
    }
    file_.emplace(std::move(*file));
    hasher_ = std::move(hasher);
    count_ = counted_ = held_before_ = read;
    progress_.done.fetch_add(read);
    // Nothing tells whether this server gives parts; asking costs nothing, since one that does
    // not sends the whole body, which starts the file again.
    gives_parts_ = true;
}

const Resume* BodyWriter::resume() {
    head_ = ResponseHead{};
    body_begun_ = false;
    count_at_start_ = count_;
    asked_from_ = 0;
    bool resumable = count_ > 0 && gives_parts_ && !wrong_part_ && count_ < limit_;
    wrong_part_ = false;
    if (!resumable) {
        return nullptr;
    }
    asked_from_ = count_;
    resume_ = Resume{.from = count_, .validator = validator_};
    return &resume_;
}

// The first piece of a response: the head is whole. A part that starts where the held bytes
// end continues them; a whole body starts the file again; any other part is no use.
bool BodyWriter::begin_body() {
    body_begun_ = true;
    bool part = head_.status == 206;
    if (part && head_.range_start != asked_from_) {
        wrong_part_ = true;
        return false;
    }
    if (!part) {
        gives_parts_ = head_.accepts_ranges;
        validator_ = head_.validator();
    }
    bool continues = part && asked_from_ > 0;
    if (!continues && count_ > 0) {
        start_again();
    }
    return file_ || open();
}

// Forgets every byte held: the file is truncated by the next open.
void BodyWriter::start_again() {
    buffer_.clear();
    file_.reset();
    progress_.done.fetch_sub(counted_);
    count_ = counted_ = 0;
    hasher_ = library::ContentHasher();
}

bool BodyWriter::take(std::string_view piece) {
    if (!body_begun_ && !begin_body()) {
        return false;
    }
    progress_.received.fetch_add(piece.size());
    progress_.retry_at.store(0);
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

BodyWriter::Ended BodyWriter::end(const std::expected<void, HttpFailure>& fetched) {
    bool progressed = count_ >= count_at_start_ + kProgressStep ||
                      (count_ > count_at_start_ && count_ >= entry_.size);
    if (create_error_) {
        return {std::unexpected(UpdateError::write_failure(disk_, temporary_, *create_error_)),
                std::nullopt, progressed};
    }
    if (write_error_) {
        return {std::unexpected(UpdateError::write_failure(disk_, temporary_, *write_error_)),
                std::nullopt, progressed};
    }
    if (wrong_part_) {
        HttpFailure failure = passing("сервер прислал не ту часть файла");
        return {std::unexpected(UpdateError::from_http(address_, failure)), failure, false};
    }
    if (fetched && head_.status == 206 && count_ < entry_.size) {
        // A server may send less than the rest it was asked for; the rest is asked for again.
        HttpFailure failure = passing("сервер прислал часть файла");
        return {std::unexpected(UpdateError::from_http(address_, failure)), failure, progressed};
    }
    bool stopped_at_limit =
        !fetched && fetched.error().kind == HttpFailure::Kind::Stopped && count_ >= limit_;
    if (!fetched && !stopped_at_limit) {
        std::optional<HttpFailure> passing;
        if (fetched.error().transient) {
            passing = fetched.error();
        }
        return {std::unexpected(UpdateError::from_http(address_, fetched.error())), passing,
                progressed};
    }
    // An empty body never reached take().
    if (!file_ && !open()) {
        return {std::unexpected(UpdateError::write_failure(disk_, temporary_, *create_error_)),
                std::nullopt, progressed};
    }
    if (!flush()) {
        return {std::unexpected(UpdateError::write_failure(disk_, temporary_, *write_error_)),
                std::nullopt, progressed};
    }
    // Nothing more comes: the buffer's memory goes back before the file waits for its turn.
    std::string().swap(buffer_);
    library::ContentId got = hasher_.finish();
    if (got.size != entry_.size) {
        return {std::unexpected(UpdateError::corrupt(
                    entry_.path, fmt::format("{} байт вместо {}", got.size, entry_.size))),
                std::nullopt, progressed};
    }
    if (got.sha256 != entry_.sha256) {
        if (held_before_ > 0 && !restarted_after_pick_up_) {
            // What an earlier run left may have been torn by a power loss: the file is fetched
            // whole once more, and only that fetch's hash is final.
            restarted_after_pick_up_ = true;
            held_before_ = 0;
            (void)library::remove_file_if_exists(temporary_);
            start_again();
            HttpFailure failure = passing("хэш не сошёлся");
            failure.retry_after = std::chrono::seconds(0);
            return {std::unexpected(UpdateError::corrupt(entry_.path, "хэш не сошёлся")), failure,
                    false};
        }
        return {std::unexpected(UpdateError::corrupt(entry_.path, "хэш не сошёлся")), std::nullopt,
                progressed};
    }
    return {{}, std::nullopt, progressed};
}

std::expected<void, UpdateError> BodyWriter::finish() {
    if (auto done = file_->finish(); !done) {
        return std::unexpected(UpdateError::write_failure(disk_, temporary_, done.error()));
    }
    file_.reset();
    return {};
}

void BodyWriter::discard() {
    file_.reset();
    (void)library::remove_file_if_exists(temporary_);
}

bool BodyWriter::set_aside() {
    if (!file_) {
        return count_ == 0;
    }
    bool kept = flush();
    file_.reset();
    return kept;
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
        write_error_ = written.error();
        return false;
    }
    progress_.done.fetch_add(buffer_.size());
    counted_ += buffer_.size();
    buffer_.clear();
    return true;
}

}  // namespace tessovar::update
