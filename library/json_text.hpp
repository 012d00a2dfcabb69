#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/try.hpp"

// Strict JSON text handling shared by every record the launcher reads and writes: key order is
// kept, a key the reader reads is an error when given twice, and messages carry
// " at line L column C" for the value they are about.
namespace tessovar::json {

using Json = nlohmann::ordered_json;

// Parses one JSON value (a key repeated in an object is kept twice, for the reader to judge);
// anything but whitespace after it is an error, and so is a NUL byte anywhere. A UTF-8 byte-order
// mark before the value is skipped (editors on Windows write one), the same for every record, the
// settings file and manifests.
[[nodiscard]] std::expected<Json, std::string> parse(std::string_view text);

// Reads the text again placing every value, runs `decode_again` on that value and gives its
// error, whose Object messages now end with the value's position. For `read`.
std::string placed_error(std::string_view text,
                         const std::function<std::string(const Json&)>& decode_again);

// Parses `text` and decodes its value with `decode` (a function of a const Json& giving a
// std::expected<T, std::string>). Errors carry a position: syntax errors from the parser, and
// the decoder's own errors because a failed decoding is repeated over a placed copy of the text.
template <class T, class Decode>
[[nodiscard]] std::expected<T, std::string> read(std::string_view text, const Decode& decode) {
    TESSOVAR_TRY_ASSIGN(auto value, parse(text));
    std::expected<T, std::string> decoded = decode(value);
    if (decoded) {
        return decoded;
    }
    return std::unexpected(placed_error(text, [&](const Json& placed) {
        std::expected<T, std::string> again = decode(placed);
        return again ? decoded.error() : again.error();
    }));
}

// Fails on the first key given twice in `object`, for readers that take every key (maps).
[[nodiscard]] std::expected<void, std::string> no_repeated_keys(const Json& object);

// The record layout: two spaces per level, non-ASCII unescaped, no final newline.
// Fails only when a string is not valid UTF-8.
[[nodiscard]] std::expected<std::string, std::string> pretty(const Json& value);

// Reads the members of one JSON object into typed fields with serde-like messages
// ("missing field `id`", "invalid type: integer `5`, expected a string").
class Object {
public:
    // Fails unless `value` is an object; `what` names the record in the message.
    [[nodiscard]] static std::expected<Object, std::string> of(const Json& value,
                                                               std::string_view what);

    [[nodiscard]] std::expected<std::string, std::string> string(std::string_view key) const;
    [[nodiscard]] std::expected<std::uint64_t, std::string> u64(std::string_view key) const;
    // Absent or null gives nothing.
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_string(
        std::string_view key) const;
    // Absent gives an empty list.
    [[nodiscard]] std::expected<std::vector<std::string>, std::string> strings(
        std::string_view key) const;
    // The member's value, if the key is present (null included); an error when it is given
    // twice.
    [[nodiscard]] std::expected<const Json*, std::string> find(std::string_view key) const;

    std::string missing(std::string_view key) const;
    static std::string invalid_type(const Json& found, std::string_view expected);
    // Any other message about a value, placed like the rest.
    static std::string invalid_value(const Json& found, std::string message);

private:
    explicit Object(const Json& value) : value_(&value) {}
    const Json* value_;
};

}  // namespace tessovar::json
