/*
 * Implements the list subcommand. It parses arguments, requires --root, reads the library there
 * with library::list_versions and prints the result either as tab-separated lines or as one JSON
 * object. In both forms the version entries come first and the messages for unreadable records
 * follow. The exit code is 0 on success or --help, 2 on bad arguments with the usage text, and 1
 * when the library cannot be listed at all.
 */
#include <fmt/format.h>

#include <cstdio>

#include "library/json_io.hpp"
#include "library/versions.hpp"
#include "platform/files.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"

namespace tessovar::tool {

namespace {

constexpr const char* kListUsage =
    "использование: tessovar-tool list --root DIR [--json]\n"
    "Показывает версии библиотеки от новой к старой, затем записи, которые не читаются.\n";

// Output shape: {"versions":[encoded Version...],"errors":[message...]}. Both arrays are present
// even when empty.
void print_json(const library::VersionList& list) {
    json::Json out = json::Json::object();
    out["versions"] = json::Json::array();
    for (const library::Version& version : list.versions) {
        out["versions"].push_back(library::JsonRecord<library::Version>::encode(version));
    }
    out["errors"] = json::Json::array();
    for (const library::LibraryError& error : list.errors) {
        out["errors"].push_back(error.message());
    }
    // Texts come from files on disk and may hold any bytes; show them rather than fail.
    fmt::print("{}\n", out.dump(2, ' ', false, json::Json::error_handler_t::replace));
}

void print_text(const library::VersionList& list) {
    for (const library::Version& version : list.versions) {
        // One line per version: id, channel name, date and title, separated by tabs.
        fmt::print("{}\t{}\t{}\t{}\n", version.id, library::channel_name(version.channel),
                   version.date, version.title);
    }
    for (const library::LibraryError& error : list.errors) {
        fmt::print("{}\n", error.message());
    }
}

}  // namespace

int list_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--json", "--help"});
    // --help is honoured before unknown options are checked, so "list --help --bogus" still prints
    // the usage and exits 0.
    if (args && args->flag("--help")) {
        fmt::print("{}", kListUsage);
        return 0;
    }
    if (args) {
        if (auto known = args->only({"--root"}); !known) {
            args = std::unexpected(known.error());
        }
    }
    // A parse or only() error is carried through root, so a single branch prints every argument
    // error with the usage and exits 2.
    auto root = args ? args->required("--root") : std::unexpected(args.error());
    if (!root) {
        fmt::print(stderr, "tessovar-tool list: {}\n{}", root.error(), kListUsage);
        return 2;
    }
    auto list = library::list_versions(platform::utf8_path(*root));
    if (!list) {
        fmt::print(stderr, "{}\n", list.error().message());
        return 1;
    }
    // Safe to dereference: root succeeded only if args did.
    if (args->flag("--json")) {
        print_json(*list);
    } else {
        print_text(*list);
    }
    return 0;
}

}  // namespace tessovar::tool
