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

// Receives the body of one file: hashes every piece and gathers it in one 64 KiB buffer that is
// written out to the temporary file whenever it fills, counts it in `Progress`, and stops one
// byte past the entry's size so that a misbehaving server cannot fill the disk. The file is
// created with the first piece.
class BodyWriter {
public:
    static constexpr std::size_t kBufferSize = 65536;

    BodyWriter(std::string address, const library::FileRef& entry, std::filesystem::path temporary,
               Progress& progress);

    // The sink of the request: false stops it (the limit was reached or the file failed).
    bool take(std::string_view piece);

    // Judges the ended request and what arrived: the failure the entry ends with, if any. On
    // success every byte is in the file (not yet flushed to the disk) and the buffer is gone.
    [[nodiscard]] std::expected<void, UpdateError> prove(
        const std::expected<void, HttpFailure>& fetched);

    // After a successful `prove`: flushes the file to the disk and closes it, so that after a
    // power loss a short file can never sit in the store under a valid name.
    [[nodiscard]] std::expected<void, UpdateError> finish();

    const std::string& address() const { return address_; }
    const library::FileRef& entry() const { return entry_; }
    const std::filesystem::path& temporary() const { return temporary_; }

private:
    bool open();
    bool flush();

    std::string address_;
    library::FileRef entry_;
    std::filesystem::path temporary_;
    std::uint64_t limit_;
    Progress& progress_;
    library::ContentHasher hasher_;
    std::uint64_t count_ = 0;
    std::string buffer_;
    std::optional<platform::OutputFile> file_;
    std::optional<std::error_code> create_error_;
    std::optional<std::string> write_error_;
};

}  // namespace tessovar::update
