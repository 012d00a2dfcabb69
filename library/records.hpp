#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "library/channel.hpp"
#include "library/json_text.hpp"

namespace tessovar::library {

// One content file of a version (also the file entry of the update manifest).
struct FileRef {
    std::string path;  // inside the version folder, separated by "/"
    std::uint64_t size = 0;
    std::string sha256;

    bool operator==(const FileRef&) const = default;
};

// One version record, versions/ID.json.
struct Version {
    std::string id;
    Channel channel = Channel::Stable;
    std::string date;
    std::string commit;
    std::string title;
    std::vector<std::string> notes;
    std::string run;
    std::vector<FileRef> files;
    std::optional<std::string> protocol;

    bool operator==(const Version&) const = default;
};

// The newest version ever started, with its date.
struct Played {
    std::string id;
    std::string date;

    bool operator==(const Played&) const = default;
};

// launcher.json.
struct State {
    std::optional<std::string> selected;
    std::optional<Played> newest_played;

    bool operator==(const State&) const = default;
};

// How each record maps to JSON: unknown keys are ignored on read, keys are written in the
// record's own order.
template <class T>
struct JsonRecord;

template <>
struct JsonRecord<FileRef> {
    [[nodiscard]] static std::expected<FileRef, std::string> decode(const json::Json& value);
    static json::Json encode(const FileRef& file);
};

template <>
struct JsonRecord<Version> {
    [[nodiscard]] static std::expected<Version, std::string> decode(const json::Json& value);
    static json::Json encode(const Version& version);
};

template <>
struct JsonRecord<Played> {
    [[nodiscard]] static std::expected<Played, std::string> decode(const json::Json& value);
    static json::Json encode(const Played& played);
};

template <>
struct JsonRecord<State> {
    [[nodiscard]] static std::expected<State, std::string> decode(const json::Json& value);
    static json::Json encode(const State& state);
};

// A record's "channel" field by its name; an unknown name is an error naming the three known.
[[nodiscard]] std::expected<Channel, std::string> read_channel(const json::Object& object);

// A list of file entries, as version records and the update manifest both hold them.
[[nodiscard]] std::expected<std::vector<FileRef>, std::string> decode_files(
    const json::Json& value);
json::Json encode_files(const std::vector<FileRef>& files);

}  // namespace tessovar::library
