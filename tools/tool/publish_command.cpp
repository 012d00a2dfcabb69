/*
 * Lays a build out as a static update site: each file is copied into a content folder under its
 * SHA-256, and a signed manifest per channel lists them. read_request turns the options into a
 * PublishRequest. publish then reads the secret key and collects the build. It publishes the
 * content files and keeps other platforms from an existing manifest of the same version. It syncs
 * the content folder, checks the manifest text by parsing it back, and writes the manifest and
 * then its signature by temporary file and rename. Errors travel as plain strings to
 * publish_command, which exits 2 for bad arguments and 1 for failed publishing.
 */
#include <fmt/format.h>

#include <cstdio>

#include "library/checks.hpp"
#include "library/file_ops.hpp"
#include "library/store.hpp"
#include "platform/files.hpp"
#include "platform/replace_file.hpp"
#include "platform/try.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/build_files.hpp"
#include "tools/tool/commands.hpp"
#include "tools/tool/signing.hpp"
#include "update/manifest.hpp"
#include "update/product.hpp"

namespace tessovar::tool {

namespace fs = std::filesystem;
using library::FileRef;

namespace {

constexpr const char* kPublishUsage =
    "использование: tessovar-tool publish --site DIR --secret FILE --build DIR --version V\n"
    "         --channel stable|beta --run PATH [--title T] [--note LINE]... [--protocol P]\n"
    "         [--min-version V] [--launcher FILE --launcher-version V] [--commit C]\n"
    "         [--published DATE]\n"
    "Раскладывает сборку статическим сайтом обновлений: DIR/tessovar/files/SHA256 для каждого\n"
    "файла и DIR/tessovar/CHANNEL/manifest.json с подписью. Из манифеста, что уже лежит там,\n"
    "остаются сборки других платформ, если они той же версии.\n";

using Failure = std::string;

// Formats an I/O failure as "path: system message" for the command's error output.
std::string io_text(const fs::path& path, std::error_code code) {
    return fmt::format("{}: {}", platform::path_text(path), platform::error_text(code));
}

// Writes a file of the site under a temporary name and renames it into place, so that a web
// server never serves half a file.
std::expected<void, Failure> put_site_file(const fs::path& target, std::string_view bytes) {
    fs::path temporary = target;
    temporary += ".tmp";
    // The temporary name is the target plus ".tmp", for example manifest.json.tmp. On failure the
    // message names the path that replace_file reports in its error.
    if (auto replaced = platform::replace_file(target, bytes, temporary); !replaced) {
        return std::unexpected(io_text(replaced.error().path, replaced.error().code));
    }
    return {};
}

// Copies one file into the site's content folder under its hash; content is never rewritten.
// The copy is what gets hashed: a source that changes meanwhile cannot publish one content
// under another's hash.
std::expected<FileRef, Failure> publish_file(const fs::path& files_dir, const fs::path& source,
                                             const std::string& path) {
    // The temporary lives inside files_dir, so the final rename stays within one folder.
    const fs::path temporary = files_dir / "incoming.tmp";
    if (auto copied = platform::copy_file(source, temporary); !copied) {
        return std::unexpected(io_text(source, copied.error()));
    }
    // The hash comes from the copy, and it yields both the sha256 name and the byte size recorded
    // in the FileRef.
    auto id = library::hash_file(temporary);
    if (!id) {
        return std::unexpected(id.error().message());
    }
    fs::path target = files_dir / id->sha256;
    // A file already stored under this hash counts as published. The fresh copy is dropped, and
    // any failure to remove it is ignored, so republishing a build never rewrites existing
    // content.
    if (library::is_file(target)) {
        (void)library::remove_file_if_exists(temporary);
        return FileRef{path, id->size, id->sha256};
    }
    // Content files are served as they are; nothing on the site is executable.
    std::error_code ignored;
    fs::permissions(temporary, fs::perms(0644), ignored);
    // The data reaches the disk before the file takes its hashed name.
    if (auto synced = platform::sync_file(temporary); !synced) {
        return std::unexpected(io_text(temporary, synced.error()));
    }
    if (auto moved = platform::rename_replace(temporary, target); !moved) {
        return std::unexpected(io_text(target, moved.error()));
    }
    return FileRef{path, id->size, id->sha256};
}

// Holds the parsed options. manifest carries every field except platforms, which publish fills in.
// launcher and launcher_version are either both set or both empty.
struct PublishRequest {
    fs::path site, secret, build;
    update::Manifest manifest;  // everything but the platforms
    std::string run;
    std::optional<fs::path> launcher;
    std::optional<std::string> launcher_version;
};

std::expected<PublishRequest, Failure> read_request(const Args& args) {
    // Any option outside this list fails here with only()'s message.
    if (auto known = args.only({"--site", "--secret", "--build", "--version", "--channel", "--run",
                                "--title", "--note", "--protocol", "--min-version", "--launcher",
                                "--launcher-version", "--commit", "--published"});
        !known) {
        return std::unexpected(known.error());
    }
    PublishRequest request;
    // The six required options are checked for presence before any of them is dereferenced below.
    for (const char* name : {"--site", "--secret", "--build", "--version", "--channel", "--run"}) {
        if (!args.value(name)) {
            return std::unexpected(fmt::format("нужен {}", name));
        }
    }
    request.site = *args.path("--site");
    request.secret = *args.path("--secret");
    request.build = *args.path("--build");
    request.run = *args.value("--run");
    auto channel = library::parse_channel(*args.value("--channel"));
    // An unknown channel and the dev channel are both refused: only stable and beta are published.
    if (!channel || *channel == library::Channel::Dev) {
        return std::unexpected("--channel принимает stable или beta");
    }
    // The two options must come together. --launcher without --launcher-version, or the reverse,
    // fails here.
    if (args.value("--launcher").has_value() != args.value("--launcher-version").has_value()) {
        return std::unexpected("--launcher и --launcher-version даются только вместе");
    }
    request.launcher = args.path("--launcher");
    request.launcher_version = args.value("--launcher-version");
    request.manifest = update::Manifest{
        .app = std::string(update::kProductWord),
        .channel = *channel,
        .version = *args.value("--version"),
        .protocol = args.value("--protocol"),
        .min_version = args.value("--min-version"),
        .published = args.value("--published").value_or(today_utc()),
        .title = args.value("--title").value_or(""),
        .commit = args.value("--commit").value_or(""),
        .notes = args.values("--note"),
    };
    return request;
}

std::expected<std::string, Failure> publish(const PublishRequest& request) {
    // The key is read first, so a bad secret file stops the command before anything on the site is
    // created.
    TESSOVAR_TRY_ASSIGN(auto key, read_secret_key(request.secret));
    if (!library::is_folder(request.build)) {
        return std::unexpected(
            fmt::format("нет папки сборки {}", platform::path_text(request.build)));
    }
    TESSOVAR_TRY_ASSIGN(auto files, collect_build(request.build));
    // The --run path must be one of the collected build files, otherwise the manifest would point
    // at nothing.
    if (!build_has_run(files, request.run)) {
        return std::unexpected(fmt::format("--run {}: такого файла нет в {}", request.run,
                                           platform::path_text(request.build)));
    }

    const fs::path product = request.site / update::kProductWord;
    const fs::path files_dir = product / "files";
    const fs::path channel_dir = product / library::channel_name(request.manifest.channel);
    const fs::path manifest_path = channel_dir / "manifest.json";
    // Creates the product's files folder and the channel folder. Folders that already exist are
    // not an error.
    for (const fs::path& folder : {files_dir, channel_dir}) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            return std::unexpected(io_text(folder, error));
        }
    }

    update::Manifest manifest = request.manifest;
    // Builds of other platforms stay when they belong to the same version.
    if (auto existing_text = platform::read_file(manifest_path)) {
        auto existing = update::parse_manifest(*existing_text);
        if (!existing) {
            return std::unexpected(
                fmt::format("{}: {}", platform::path_text(manifest_path), existing.error()));
        }
        // Example: the site holds version 1.4 with two platform keys. Publishing 1.4 keeps both
        // and replaces only this platform's key below. Publishing 1.5 drops both.
        if (existing->version == manifest.version) {
            manifest.platforms = existing->platforms;
        }
    }

    update::Platform platform{.run = request.run};
    for (const BuildFile& file : files) {
        TESSOVAR_TRY_ASSIGN(auto published, publish_file(files_dir, file.source, file.path));
        platform.files.push_back(published);
    }
    // The launcher is published under its own file name as its path. It is not added to
    // platform.files, so the count in the summary excludes it.
    if (request.launcher) {
        TESSOVAR_TRY_ASSIGN(auto published,
                            publish_file(files_dir, *request.launcher,
                                         platform::utf8_text(request.launcher->filename())));
        platform.launcher = update::LauncherBuild{*request.launcher_version, published};
    }
    manifest.platforms[std::string(update::kPlatformKey)] = platform;
    // The content files' names are on the disk before a manifest that lists them is.
    if (auto synced = platform::sync_folder(files_dir); !synced) {
        return std::unexpected(io_text(files_dir, synced.error()));
    }

    std::string text = update::manifest_json(manifest);
    // What a launcher will refuse is not published.
    if (auto checked = update::parse_manifest(text); !checked) {
        return std::unexpected(fmt::format("лаунчер отверг бы манифест: {}", checked.error()));
    }
    // The manifest is written first, then the signature over exactly the same text. Only the .sig
    // file gets a trailing newline.
    TESSOVAR_TRY(put_site_file(manifest_path, text));
    fs::path signature_path = manifest_path;
    signature_path += ".sig";
    TESSOVAR_TRY(put_site_file(signature_path, sign_hex(key, text) + "\n"));
    // Summary line: version, channel, number of build files and the manifest's path.
    return fmt::format("опубликована версия {} ({}, файлов: {}) в {}", manifest.version,
                       library::channel_name(manifest.channel), platform.files.size(),
                       platform::path_text(manifest_path));
}

}  // namespace

// --help wins over every other argument. Any positional argument is refused with the usage text
// and exit code 2.
int publish_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--help"});
    if (args && args->flag("--help")) {
        fmt::print("{}", kPublishUsage);
        return 0;
    }
    if (!args || !args->positional().empty()) {
        fmt::print(stderr, "{}", kPublishUsage);
        return 2;
    }
    auto request = read_request(*args);
    if (!request) {
        fmt::print(stderr, "tessovar-tool publish: {}\n{}", request.error(), kPublishUsage);
        return 2;
    }
    auto done = publish(*request);
    if (!done) {
        fmt::print(stderr, "tessovar-tool publish: {}\n", done.error());
        return 1;
    }
    fmt::print("{}\n", *done);
    return 0;
}

}  // namespace tessovar::tool
