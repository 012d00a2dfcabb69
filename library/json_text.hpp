#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Strict JSON text handling shared by every record the launcher reads and writes: key order is
// kept, a key given twice is an error, and messages carry " at line L column C" where the
// reader knows a position.
namespace tessovar::json {

using Json = nlohmann::ordered_json;

// Parses one JSON value; anything but whitespace after it is an error, and so is a NUL byte
// anywhere. A UTF-8 byte-order mark before the value is skipped (editors on Windows write one),
// the same for every record, the settings file and manifests.
std::expected<Json, std::string> parse(std::string_view text);

// The record layout: two spaces per level, non-ASCII unescaped, no final newline.
// Fails only when a string is not valid UTF-8.
std::expected<std::string, std::string> pretty(const Json& value);

// Reads the members of one JSON object into typed fields with serde-like messages
// ("missing field `id`", "invalid type: integer `5`, expected a string").
class Object {
public:
    // Fails unless `value` is an object; `what` names the record in the message.
    static std::expected<Object, std::string> of(const Json& value, std::string_view what);

    std::expected<std::string, std::string> string(std::string_view key) const;
    std::expected<std::uint64_t, std::string> u64(std::string_view key) const;
    // Absent or null gives nothing.
    std::expected<std::optional<std::string>, std::string> optional_string(
        std::string_view key) const;
    // Absent gives an empty list.
    std::expected<std::vector<std::string>, std::string> strings(std::string_view key) const;
    // The member's value, if the key is present (null included).
    const Json* find(std::string_view key) const;

    static std::string missing(std::string_view key);
    static std::string invalid_type(const Json& found, std::string_view expected);

private:
    explicit Object(const Json& value) : value_(&value) {}
    const Json* value_;
};

}  // namespace tessovar::json
