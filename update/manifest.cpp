/*
 * Turns manifest bytes into a Manifest, checks it, writes it back as JSON, and matches it against
 * the installed library and the running launcher. Decoding goes through the json Object accessors,
 * and each decoder returns the text of its first problem. parse_manifest then adds checks on the
 * decoded values. assess_update expects a manifest that parse_manifest accepted, and builds the
 * UpdateCheck that version_record and release_line read.
 */
#include "update/manifest.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <set>

#include "library/checks.hpp"
#include "library/json_text.hpp"
#include "library/store.hpp"
#include "library/versions.hpp"
#include "platform/try.hpp"
#include "update/product.hpp"

namespace tessovar::update {

using json::Json;
using json::Object;
using library::FileRef;

namespace {

// Every decoder reports failure as plain text, which parse_manifest wraps into its own error
// message.
template <class T>
using Decoded = std::expected<T, std::string>;

// A missing key gives an empty string, and an error from optional_string is passed on unchanged.
Decoded<std::string> optional_text(const Object& object, std::string_view key) {
    TESSOVAR_TRY_ASSIGN(auto value, object.optional_string(key));
    return value.value_or("");
}

// A missing "file" is an error of its own here, because find returns null for an absent key rather
// than failing.
Decoded<LauncherBuild> decode_launcher(const Json& value) {
    TESSOVAR_TRY_ASSIGN(auto object, Object::of(value, "LauncherBuild"));
    TESSOVAR_TRY_ASSIGN(auto version, object.string("version"));
    TESSOVAR_TRY_ASSIGN(const Json* file, object.find("file"));
    if (file == nullptr) {
        return std::unexpected(object.missing("file"));
    }
    TESSOVAR_TRY_ASSIGN(auto decoded, library::JsonRecord<FileRef>::decode(*file));
    return LauncherBuild{version, decoded};
}

Decoded<Platform> decode_platform(const Json& value) {
    TESSOVAR_TRY_ASSIGN(auto object, Object::of(value, "Platform"));
    Platform platform;
    TESSOVAR_TRY_ASSIGN(platform.run, object.string("run"));
    TESSOVAR_TRY_ASSIGN(const Json* files, object.find("files"));
    if (files == nullptr) {
        return std::unexpected(object.missing("files"));
    }
    TESSOVAR_TRY_ASSIGN(platform.files, library::decode_files(*files));
    TESSOVAR_TRY_ASSIGN(auto launcher_found, object.find("launcher"));
    // A "launcher" that is null is treated like one that is absent, so the platform has no
    // launcher build.
    if (const Json* launcher = launcher_found; launcher && !launcher->is_null()) {
        TESSOVAR_TRY_ASSIGN(platform.launcher, decode_launcher(*launcher));
    }
    return platform;
}

// Moves a decoded field into place, or hands its error back.
template <class T, class U>
std::optional<std::string> take(T& target, Decoded<U> decoded) {
    // On error the target keeps its previous value, and the error is returned for the caller to
    // report.
    if (!decoded) {
        return decoded.error();
    }
    target = std::move(*decoded);
    return std::nullopt;
}

// A missing or null "build" reads as 0. A negative number or a fraction fails is_number_unsigned:
// for example, "build": -1 is rejected as not a u64.
Decoded<std::uint64_t> optional_u64(const Object& object, std::string_view key) {
    TESSOVAR_TRY_ASSIGN(const Json* value, object.find(key));
    if (value == nullptr || value->is_null()) {
        return 0;
    }
    if (!value->is_number_unsigned()) {
        return std::unexpected(Object::invalid_type(*value, "u64"));
    }
    return value->get<std::uint64_t>();
}

Decoded<std::map<std::string, Platform>> decode_platforms(const Object& object) {
    TESSOVAR_TRY_ASSIGN(const Json* platforms, object.find("platforms"));
    if (platforms == nullptr) {
        return std::unexpected(object.missing("platforms"));
    }
    if (!platforms->is_object()) {
        return std::unexpected(Object::invalid_type(*platforms, "a map"));
    }
    // Repeated keys are refused before decoding, because emplace below would otherwise keep only
    // the first platform of a key and drop the rest without notice.
    TESSOVAR_TRY(json::no_repeated_keys(*platforms));
    std::map<std::string, Platform> out;
    for (const auto& [key, item] : platforms->items()) {
        TESSOVAR_TRY_ASSIGN(auto platform, decode_platform(item));
        out.emplace(key, std::move(platform));
    }
    return out;
}

Decoded<Manifest> decode_manifest(const Json& value) {
    TESSOVAR_TRY_ASSIGN(auto object, Object::of(value, "Manifest"));
    Manifest m;
    // The braced list is evaluated left to right, so every field is decoded even after one fails.
    // The loop then reports the first error in field order, starting with "app".
    for (auto error :
         {take(m.app, object.string("app")), take(m.channel, library::read_channel(object)),
          take(m.version, object.string("version")), take(m.build, optional_u64(object, "build")),
          take(m.protocol, object.optional_string("protocol")),
          take(m.min_version, object.optional_string("min_version")),
          take(m.published, object.string("published")),
          take(m.title, optional_text(object, "title")),
          take(m.commit, optional_text(object, "commit")), take(m.notes, object.strings("notes")),
          take(m.platforms, decode_platforms(object))}) {
        if (error) {
            return std::unexpected(*error);
        }
    }
    return m;
}

// Only the first ten characters are checked, for the shape digits-dash-digits-dash-digits. Their
// values are not range-checked, so "0000-99-99" passes, and anything after the tenth character is
// ignored.
bool has_date_shape(std::string_view text) {
    if (text.size() < 10) {
        return false;
    }
    for (std::size_t i = 0; i < 10; ++i) {
        bool dash = i == 4 || i == 7;
        bool ok = dash ? text[i] == '-' : (text[i] >= '0' && text[i] <= '9');
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool acceptable_entry(const FileRef& entry) {
    return library::valid_entry_path(entry.path) && library::valid_sha256(entry.sha256);
}

// Runs its checks in a fixed order and returns the first problem: entry validity, then declared
// sizes, then repeated paths, then whether the run file is present, then the launcher version.
std::optional<std::string> check_platform(const Platform& platform) {
    for (const FileRef& entry : platform.files) {
        if (!acceptable_entry(entry)) {
            return fmt::format("запись файла «{}»", entry.path);
        }
    }
    if (platform.launcher && !acceptable_entry(platform.launcher->file)) {
        return fmt::format("запись файла «{}»", platform.launcher->file.path);
    }
    for (const FileRef& entry : platform.files) {
        if (entry.size > kMaxFileSize) {
            return fmt::format("файл {} объявлен в {} байт", entry.path, entry.size);
        }
    }
    if (platform.launcher && platform.launcher->file.size > kMaxFileSize) {
        return fmt::format("файл {} объявлен в {} байт", platform.launcher->file.path,
                           platform.launcher->file.size);
    }
    // The set holds views into platform.files, which outlives it within this call.
    std::set<std::string_view> seen;
    for (const FileRef& entry : platform.files) {
        if (!seen.insert(entry.path).second) {
            return fmt::format("файл {} дважды", entry.path);
        }
    }
    // Only paths in files count here, so a run that names the launcher's file is rejected.
    if (!seen.contains(platform.run)) {
        return fmt::format("запуск {} не в составе", platform.run);
    }
    if (platform.launcher && !library::valid_version_name(platform.launcher->version)) {
        return fmt::format("версия лаунчера «{}»", platform.launcher->version);
    }
    return std::nullopt;
}

}  // namespace

std::expected<Manifest, std::string> parse_manifest(std::string_view bytes) {
    auto manifest = json::read<Manifest>(bytes, decode_manifest);
    if (!manifest) {
        return std::unexpected(fmt::format("не читается JSON ({})", manifest.error()));
    }
    if (!library::valid_version_name(manifest->version)) {
        return std::unexpected(fmt::format("версия «{}»", manifest->version));
    }
    // A dev-channel manifest is refused even when the rest of it is well formed.
    if (manifest->channel == library::Channel::Dev) {
        return std::unexpected("канал dev не выкладывается");
    }
    if (!has_date_shape(manifest->published)) {
        return std::unexpected(fmt::format("дата «{}»", manifest->published));
    }
    // Platforms are checked in key order, so the error names a problem from the first bad
    // platform.
    for (const auto& [key, platform] : manifest->platforms) {
        if (auto problem = check_platform(platform)) {
            return std::unexpected(*problem);
        }
    }
    return std::move(*manifest);
}

// Omits protocol and min_version when they have no value, as well as a missing launcher. build is
// always written, as 0 when it was absent. If pretty printing fails, the result is "{}".
std::string manifest_json(const Manifest& manifest) {
    Json out = Json::object();
    out["app"] = manifest.app;
    out["channel"] = library::channel_name(manifest.channel);
    out["version"] = manifest.version;
    out["build"] = manifest.build;
    if (manifest.protocol) {
        out["protocol"] = *manifest.protocol;
    }
    if (manifest.min_version) {
        out["min_version"] = *manifest.min_version;
    }
    out["published"] = manifest.published;
    out["title"] = manifest.title;
    out["commit"] = manifest.commit;
    out["notes"] = manifest.notes;
    Json platforms = Json::object();
    for (const auto& [key, platform] : manifest.platforms) {
        Json item = Json::object();
        item["run"] = platform.run;
        item["files"] = library::encode_files(platform.files);
        if (platform.launcher) {
            item["launcher"] =
                Json{{"version", platform.launcher->version},
                     {"file", library::JsonRecord<FileRef>::encode(platform.launcher->file)}};
        }
        platforms[key] = std::move(item);
    }
    out["platforms"] = std::move(platforms);
    return json::pretty(out).value_or("{}");
}

// Rejects a manifest for another product or channel, or one with no build for kPlatformKey. It
// then reads the library's version list and decides three things: whether the version is offered,
// whether it is required, and whether a newer launcher is offered.
std::expected<UpdateCheck, UpdateError> assess_update(const Manifest& manifest,
                                                      std::string_view product,
                                                      library::Channel channel,
                                                      const std::filesystem::path& library_root,
                                                      const RunningLauncher& running) {
    if (manifest.app != product || manifest.channel != channel) {
        return std::unexpected(UpdateError::bad_manifest(fmt::format(
            "это {}/{}, а нужен {}/{}", manifest.app, library::channel_name(manifest.channel),
            product, library::channel_name(channel))));
    }
    auto found = manifest.platforms.find(std::string(kPlatformKey));
    if (found == manifest.platforms.end()) {
        return std::unexpected(
            UpdateError::bad_manifest(fmt::format("нет сборки для {}", kPlatformKey)));
    }
    auto list = library::list_versions(library_root);
    // A library that cannot be listed makes the whole check fail, rather than being treated as an
    // empty library.
    if (!list) {
        return std::unexpected(UpdateError::library_failure(list.error()));
    }

    UpdateCheck check{.manifest = manifest, .platform = found->second};
    const auto& installed = list->versions;
    // Installed is judged by exact id equality, so a version already present is never offered
    // again.
    bool not_installed = std::none_of(installed.begin(), installed.end(),
                                      [&](const auto& v) { return v.id == manifest.version; });
    // The list is newest first, so the first version outside "dev" is the newest one.
    auto newest = std::find_if(installed.begin(), installed.end(),
                               [](const auto& v) { return v.channel != library::Channel::Dev; });
    // Example: the newest non-dev version installed is 1.2, and the manifest has version 1.3 with
    // min_version 1.3. Then 1.3 is available, and it is required because 1.2 is below the minimum.
    // A protocol difference counts only when both sides name a protocol.
    if (newest != installed.end()) {
        check.version_available =
            not_installed && library::compare_versions(manifest.version, newest->id) > 0;
        bool below_minimum = manifest.min_version &&
                             library::compare_versions(newest->id, *manifest.min_version) < 0;
        bool other_protocol =
            manifest.protocol && newest->protocol && *manifest.protocol != *newest->protocol;
        check.update_required = check.version_available && (below_minimum || other_protocol);
    } else {
        // With no non-dev version installed, including when only dev builds exist, a version that
        // is not installed is both offered and required.
        check.version_available = not_installed;
        check.update_required = not_installed;
    }

    const auto& launcher = found->second.launcher;
    // The launcher is compared by version first, and its file is hashed only when the published
    // launcher is newer.
    if (launcher && library::compare_versions(launcher->version, running.version) > 0) {
        // The running file may already be that build (a copy started from elsewhere).
        auto own = library::hash_file(running.exe);
        // If hashing fails, for example because exe is empty, the launcher update is still
        // offered.
        if (!own || own->sha256 != launcher->file.sha256) {
            check.launcher_update = launcher;
        }
    }
    return check;
}

library::Version version_record(const UpdateCheck& check) {
    const Manifest& m = check.manifest;
    // The date keeps only the first ten characters when they have the date shape, and is empty
    // otherwise. An empty title becomes "Версия" followed by the version.
    return library::Version{
        .id = m.version,
        .channel = m.channel,
        .date = has_date_shape(m.published) ? m.published.substr(0, 10) : std::string(),
        .commit = m.commit,
        .title = m.title.empty() ? fmt::format("Версия {}", m.version) : m.title,
        .notes = m.notes,
        .run = check.platform.run,
        .files = check.platform.files,
        .protocol = m.protocol,
    };
}

// Example: version 1.3 is available with notes ["a", "b"], and launcher 2.0 is offered. The result
// is "Вышла 1.3: a · b. Новый лаунчер 2.0". When no notes are given, the title is used instead,
// and the head stands alone if the title is empty too.
std::string release_line(const UpdateCheck& check) {
    std::string line;
    if (check.version_available) {
        std::string head = fmt::format("Вышла {}", check.manifest.version);
        std::string body = check.manifest.notes.empty()
                               ? check.manifest.title
                               : fmt::format("{}", fmt::join(check.manifest.notes, " · "));
        line = body.empty() ? head : fmt::format("{}: {}", head, body);
    }
    if (check.launcher_update) {
        if (!line.empty()) {
            line += ". ";
        }
        line += fmt::format("Новый лаунчер {}", check.launcher_update->version);
    }
    // The required mark is added only together with an available version, so a launcher-only line
    // never carries it.
    if (check.version_available && check.update_required) {
        line += ". Обновление обязательно";
    }
    return line;
}

}  // namespace tessovar::update
