#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "library/error.hpp"
#include "library/records.hpp"
#include "platform/try.hpp"

namespace tessovar::library {

// Parses a record's text; the error is the JSON reader's message.
template <class T>
[[nodiscard]] std::expected<T, std::string> decode_record(std::string_view text) {
    return json::read<T>(text,
                         [](const json::Json& value) { return JsonRecord<T>::decode(value); });
}

// The whole text of a record in the record layout.
template <class T>
[[nodiscard]] std::expected<std::string, std::string> encode_record(const T& record) {
    return json::pretty(JsonRecord<T>::encode(record));
}

// Reads a file as raw bytes for a record, naming the path on failure.
[[nodiscard]] std::expected<std::string, LibraryError> read_record_text(
    const std::filesystem::path& path);

// Replaces `path` by `text` in one rename from NAME.json.tmp, under a WriteGuard; the error
// names the temporary file when writing it failed, else the record (or its folder).
[[nodiscard]] std::expected<void, LibraryError> write_record_text(const std::filesystem::path& path,
                                                                  std::string_view text);

template <class T>
[[nodiscard]] std::expected<T, LibraryError> read_json(const std::filesystem::path& path) {
    TESSOVAR_TRY_ASSIGN(auto text, read_record_text(path));
    auto record = decode_record<T>(text);
    if (!record) {
        return std::unexpected(LibraryError::json(path, record.error()));
    }
    return std::move(*record);
}

template <class T>
[[nodiscard]] std::expected<void, LibraryError> write_json(const std::filesystem::path& path,
                                                           const T& record) {
    auto text = encode_record(record);
    if (!text) {
        return std::unexpected(LibraryError::json(path, text.error()));
    }
    return write_record_text(path, *text);
}

}  // namespace tessovar::library
