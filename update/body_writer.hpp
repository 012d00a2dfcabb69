#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "library/records.hpp"
#include "library/store.hpp"
#include "platform/files.hpp"
#include "update/error.hpp"
#include "update/http.hpp"

namespace tessovar::update {

struct Progress;

// Receives the body of one file over one or more requests: hashes every piece and gathers it
// in one 64 KiB buffer that is written out to the temporary file whenever it fills, counts it
// in `Progress`, and stops one byte past the entry's size so that a misbehaving server cannot
// fill the disk. The file is created with the first piece. A request cut short is followed by
// one that asks for the rest when the server has shown it can give it; a server that answers
// with the whole body instead starts the file again. Whatever the requests, the hash covers
// the whole file from its first byte.
class BodyWriter {
public:
    static constexpr std::size_t kBufferSize = 65536;
    // What a request must bring to count as progress: less, and a connection that breaks after
    // every few bytes would be asked again at once for ever.
    static constexpr std::uint64_t kProgressStep = 65536;
    // A part of at least this much is kept when a failure of another file stops this one.
    static constexpr std::uint64_t kWorthKeeping = 1024 * 1024;

    // `disk` is the folder named when the disk fills up.
    BodyWriter(std::string address, const library::FileRef& entry, std::filesystem::path temporary,
               std::filesystem::path disk, Progress& progress);

    // Takes up what an earlier run that was stopped left in the temporary file: hashes it and
    // goes on after it. A file longer than the entry, or one that cannot be read, is thrown
    // away and the body is fetched from its start.
    void pick_up();
    // Every byte is held already (a picked-up file that was whole): no request is needed.
    bool complete() const { return count_ == entry_.size && held_before_ > 0; }
    // Every byte of the entry came before the request failed (a connection that broke after
    // the body's end): the body is judged as it is rather than asked for past its end.
    bool received_whole() const { return count_ == entry_.size && count_ > 0; }

    // Before each request: the part to ask for, or null for the whole body.
    const Resume* resume();
    // Where the request puts the response's head.
    ResponseHead* head() { return &head_; }

    // The sink of the request: false stops it (the limit was reached or the file failed).
    bool take(std::string_view piece);

    // What one request came to.
    struct Ended {
        // Success: every byte is in the file (not yet flushed to the disk), proven.
        std::expected<void, UpdateError> result;
        // A failure that may pass when the rest is asked for again.
        std::optional<HttpFailure> passing;
        bool progressed = false;  // the request brought bytes not held before
    };
    [[nodiscard]] Ended end(const std::expected<void, HttpFailure>& fetched);

    // After a successful end: flushes the file to the disk and closes it, so that after a
    // power loss a short file can never sit in the store under a valid name.
    [[nodiscard]] std::expected<void, UpdateError> finish();
    // After a failure that may pass: writes out what is held and closes the file, which stays
    // for the next run to pick up. False when that failed (the file is then worth nothing).
    bool set_aside();
    // Closes the file and removes it (a failure to remove it is left to the next pruning).
    void discard();

    // Whether the part held is worth keeping for the next run.
    bool worth_keeping() const { return count_ >= kWorthKeeping; }

    const std::string& address() const { return address_; }
    const library::FileRef& entry() const { return entry_; }
    const std::filesystem::path& temporary() const { return temporary_; }

private:
    bool begin_body();
    void start_again();
    bool open();
    bool flush();

    std::string address_;
    library::FileRef entry_;
    std::filesystem::path temporary_;
    std::filesystem::path disk_;
    std::uint64_t limit_;
    Progress& progress_;
    library::ContentHasher hasher_;
    std::uint64_t count_ = 0;    // bytes received (and hashed) from the first
    std::uint64_t counted_ = 0;  // of them, those counted in Progress::done
    std::uint64_t held_before_ = 0;
    std::string buffer_;
    std::optional<platform::OutputFile> file_;
    std::optional<std::error_code> create_error_;
    std::optional<std::error_code> write_error_;

    // The request under way.
    ResponseHead head_;
    Resume resume_;
    std::uint64_t asked_from_ = 0;
    std::uint64_t count_at_start_ = 0;
    bool body_begun_ = false;
    bool wrong_part_ = false;
    bool restarted_after_pick_up_ = false;
    // What the server has shown of itself: whether it gives parts, and its validator.
    bool gives_parts_ = false;
    std::string validator_;
};

}  // namespace tessovar::update
