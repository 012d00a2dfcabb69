/*
 * Maps the library's records (FileRef, Version, Played, State) to JSON values and back. Decoding
 * reads fields through json::Object in the struct's order and stops at the first failure,
 * returning its message instead of a partial record. decode_files and encode_files handle the file
 * list that both Version and the update manifest carry. Encoding writes keys in the same order and
 * leaves out or nulls the fields that decoding treats as optional.
 */
#include "library/records.hpp"

#include <fmt/format.h>

#include "platform/try.hpp"

namespace tessovar::library {

using json::Json;
using json::Object;

std::expected<Channel, std::string> read_channel(const Object& object) {
    // A missing or non-string "channel" fails here with Object's own message.
    TESSOVAR_TRY_ASSIGN(auto name, object.string("channel"));
    if (auto channel = parse_channel(name)) {
        return *channel;
    }
    // object.string just succeeded, so find is known to return a present value and both
    // dereferences hold.
    return std::unexpected(Object::invalid_value(
        **object.find("channel"),
        fmt::format("unknown variant `{}`, expected one of `stable`, `beta`, `dev`", name)));
}

std::expected<std::vector<FileRef>, std::string> decode_files(const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(Object::invalid_type(value, "a sequence"));
    }
    std::vector<FileRef> files;
    for (const Json& item : value) {
        // One bad entry fails the whole list; no partial vector is returned.
        TESSOVAR_TRY_ASSIGN(auto file, JsonRecord<FileRef>::decode(item));
        files.push_back(std::move(file));
    }
    return files;
}

Json encode_files(const std::vector<FileRef>& files) {
    Json out = Json::array();
    for (const FileRef& file : files) {
        out.push_back(JsonRecord<FileRef>::encode(file));
    }
    return out;
}

namespace {

// A version's files; the key may be left out for none.
std::expected<std::vector<FileRef>, std::string> read_files(const Object& object) {
    // Only an absent key means no files. A value that is present but not an array is still
    // rejected by decode_files.
    TESSOVAR_TRY_ASSIGN(auto value, object.find("files"));
    if (value == nullptr) {
        return std::vector<FileRef>();
    }
    return decode_files(*value);
}

}  // namespace

std::expected<FileRef, std::string> JsonRecord<FileRef>::decode(const Json& value) {
    TESSOVAR_TRY_ASSIGN(auto object, Object::of(value, "FileRef"));
    FileRef file;
    TESSOVAR_TRY_ASSIGN(file.path, object.string("path"));
    TESSOVAR_TRY_ASSIGN(file.size, object.u64("size"));
    TESSOVAR_TRY_ASSIGN(file.sha256, object.string("sha256"));
    return file;
}

Json JsonRecord<FileRef>::encode(const FileRef& file) {
    Json out = Json::object();
    out["path"] = file.path;
    out["size"] = file.size;
    out["sha256"] = file.sha256;
    return out;
}

std::expected<Version, std::string> JsonRecord<Version>::decode(const Json& value) {
    TESSOVAR_TRY_ASSIGN(auto object, Object::of(value, "Version"));
    Version version;
    TESSOVAR_TRY_ASSIGN(version.id, object.string("id"));
    // Only names that parse_channel accepts pass, so an unknown channel makes the whole record
    // fail.
    TESSOVAR_TRY_ASSIGN(version.channel, read_channel(object));
    TESSOVAR_TRY_ASSIGN(version.date, object.string("date"));
    TESSOVAR_TRY_ASSIGN(version.commit, object.string("commit"));
    TESSOVAR_TRY_ASSIGN(version.title, object.string("title"));
    TESSOVAR_TRY_ASSIGN(version.notes, object.strings("notes"));
    TESSOVAR_TRY_ASSIGN(version.run, object.string("run"));
    TESSOVAR_TRY_ASSIGN(version.files, read_files(object));
    TESSOVAR_TRY_ASSIGN(version.protocol, object.optional_string("protocol"));
    return version;
}

Json JsonRecord<Version>::encode(const Version& version) {
    Json out = Json::object();
    out["id"] = version.id;
    out["channel"] = channel_name(version.channel);
    out["date"] = version.date;
    out["commit"] = version.commit;
    out["title"] = version.title;
    out["notes"] = version.notes;
    out["run"] = version.run;
    // An empty list writes no key. read_files turns a missing key back into an empty vector, so
    // the record still compares equal after a round trip.
    if (!version.files.empty()) {
        out["files"] = encode_files(version.files);
    }
    // An absent protocol writes no key at all, rather than a null.
    if (version.protocol) {
        out["protocol"] = *version.protocol;
    }
    return out;
}

std::expected<Played, std::string> JsonRecord<Played>::decode(const Json& value) {
    TESSOVAR_TRY_ASSIGN(auto object, Object::of(value, "Played"));
    Played played;
    TESSOVAR_TRY_ASSIGN(played.id, object.string("id"));
    TESSOVAR_TRY_ASSIGN(played.date, object.string("date"));
    return played;
}

Json JsonRecord<Played>::encode(const Played& played) {
    Json out = Json::object();
    out["id"] = played.id;
    out["date"] = played.date;
    return out;
}

std::expected<State, std::string> JsonRecord<State>::decode(const Json& value) {
    TESSOVAR_TRY_ASSIGN(auto object, Object::of(value, "State"));
    State state;
    TESSOVAR_TRY_ASSIGN(state.selected, object.optional_string("selected"));
    TESSOVAR_TRY_ASSIGN(const Json* newest, object.find("newest_played"));
    // A missing key and an explicit null both leave newest_played empty. Any other value must
    // decode as a Played, or the whole State fails.
    if (newest != nullptr && !newest->is_null()) {
        TESSOVAR_TRY_ASSIGN(state.newest_played, JsonRecord<Played>::decode(*newest));
    }
    return state;
}

Json JsonRecord<State>::encode(const State& state) {
    Json out = Json::object();
    // State writes explicit nulls for its empty fields, unlike Version, which leaves keys out. The
    // decoder above accepts both forms.
    out["selected"] = state.selected ? Json(*state.selected) : Json(nullptr);
    out["newest_played"] =
        state.newest_played ? JsonRecord<Played>::encode(*state.newest_played) : Json(nullptr);
    return out;
}

}  // namespace tessovar::library
