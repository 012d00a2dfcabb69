#include "library/records.hpp"

#include <fmt/format.h>

namespace tessovar::library {

using json::Json;
using json::Object;

// Chains the field reads of one record: the first failure is the record's error.
#define TRY_FIELD(target, expr)                    \
    do {                                           \
        auto result_ = (expr);                     \
        if (!result_) {                            \
            return std::unexpected(result_.error()); \
        }                                          \
        target = std::move(*result_);              \
    } while (false)

std::expected<Channel, std::string> read_channel(const Object& object) {
    auto name = object.string("channel");
    if (!name) {
        return std::unexpected(name.error());
    }
    if (auto channel = parse_channel(*name)) {
        return *channel;
    }
    return std::unexpected(Object::invalid_value(
        **object.find("channel"),
        fmt::format("unknown variant `{}`, expected one of `stable`, `beta`, `dev`", *name)));
}

std::expected<std::vector<FileRef>, std::string> decode_files(const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(Object::invalid_type(value, "a sequence"));
    }
    std::vector<FileRef> files;
    for (const Json& item : value) {
        auto file = JsonRecord<FileRef>::decode(item);
        if (!file) {
            return std::unexpected(file.error());
        }
        files.push_back(std::move(*file));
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
    auto value = object.find("files");
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value == nullptr) {
        return std::vector<FileRef>();
    }
    return decode_files(**value);
}

}  // namespace

std::expected<FileRef, std::string> JsonRecord<FileRef>::decode(const Json& value) {
    auto object = Object::of(value, "FileRef");
    if (!object) {
        return std::unexpected(object.error());
    }
    FileRef file;
    TRY_FIELD(file.path, object->string("path"));
    TRY_FIELD(file.size, object->u64("size"));
    TRY_FIELD(file.sha256, object->string("sha256"));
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
    auto object = Object::of(value, "Version");
    if (!object) {
        return std::unexpected(object.error());
    }
    Version version;
    TRY_FIELD(version.id, object->string("id"));
    TRY_FIELD(version.channel, read_channel(*object));
    TRY_FIELD(version.date, object->string("date"));
    TRY_FIELD(version.commit, object->string("commit"));
    TRY_FIELD(version.title, object->string("title"));
    TRY_FIELD(version.notes, object->strings("notes"));
    TRY_FIELD(version.run, object->string("run"));
    TRY_FIELD(version.files, read_files(*object));
    TRY_FIELD(version.protocol, object->optional_string("protocol"));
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
    if (!version.files.empty()) {
        out["files"] = encode_files(version.files);
    }
    if (version.protocol) {
        out["protocol"] = *version.protocol;
    }
    return out;
}

std::expected<Played, std::string> JsonRecord<Played>::decode(const Json& value) {
    auto object = Object::of(value, "Played");
    if (!object) {
        return std::unexpected(object.error());
    }
    Played played;
    TRY_FIELD(played.id, object->string("id"));
    TRY_FIELD(played.date, object->string("date"));
    return played;
}

Json JsonRecord<Played>::encode(const Played& played) {
    Json out = Json::object();
    out["id"] = played.id;
    out["date"] = played.date;
    return out;
}

std::expected<State, std::string> JsonRecord<State>::decode(const Json& value) {
    auto object = Object::of(value, "State");
    if (!object) {
        return std::unexpected(object.error());
    }
    State state;
    TRY_FIELD(state.selected, object->optional_string("selected"));
    const Json* newest = nullptr;
    TRY_FIELD(newest, object->find("newest_played"));
    if (newest != nullptr && !newest->is_null()) {
        TRY_FIELD(state.newest_played, JsonRecord<Played>::decode(*newest));
    }
    return state;
}

Json JsonRecord<State>::encode(const State& state) {
    Json out = Json::object();
    out["selected"] = state.selected ? Json(*state.selected) : Json(nullptr);
    out["newest_played"] =
        state.newest_played ? JsonRecord<Played>::encode(*state.newest_played) : Json(nullptr);
    return out;
}

#undef TRY_FIELD

}  // namespace tessovar::library
