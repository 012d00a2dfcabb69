#include <fmt/format.h>

#include <cstdio>

#include "library/library.hpp"
#include "platform/files.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"
#include "tools/tool/feed_args.hpp"
#include "update/product.hpp"
#include "update/updater.hpp"

namespace tessovar::tool {

namespace {

constexpr const char* kCheckUsage =
    "usage: tessovar-tool check --feed URL [--channel C] --root LIBRARY [--keys FILE]\n"
    "         [--ca FILE] [--exe PATH] [--json]\n"
    "Asks the update server what the launcher would be offered for this library. --keys takes\n"
    "a release keys text (default: the built-in keys), --ca a certificate file to trust\n"
    "instead of the system's, --exe the launcher file a launcher build would replace.\n";

json::Json check_json(const update::UpdateCheck& check) {
    json::Json out = json::Json::object();
    out["version"] = check.manifest.version;
    out["version_available"] = check.version_available;
    out["update_required"] = check.update_required;
    out["release_line"] = update::release_line(check);
    out["launcher_update"] =
        check.launcher_update
            ? json::Json{{"version", check.launcher_update->version},
                         {"file", library::JsonRecord<library::FileRef>::encode(
                                      check.launcher_update->file)}}
            : json::Json(nullptr);
    return out;
}

}  // namespace

int check_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--json", "--help"});
    if (args && args->flag("--help")) {
        fmt::print("{}", kCheckUsage);
        return 0;
    }
    if (!args || !args->only({"--feed", "--channel", "--root", "--keys", "--ca", "--exe"}) ||
        !args->value("--feed") || !args->value("--root") || !args->positional().empty()) {
        fmt::print(stderr, "{}", kCheckUsage);
        return 2;
    }
    bool as_json = args->flag("--json");
    auto result = [&]() -> std::expected<update::UpdateCheck, std::string> {
        auto updater = updater_from(*args);
        if (!updater) {
            return std::unexpected(updater.error());
        }
        auto library = library::Library::open(*args->value("--root"));
        if (!library) {
            return std::unexpected(library.error().message());
        }
        update::RunningLauncher running{std::string(update::kLauncherVersion),
                                        args->value("--exe").value_or("")};
        auto check = update::check_for_update(*updater, library->root, running);
        if (!check) {
            return std::unexpected(check.error().message());
        }
        return *check;
    }();
    if (!result) {
        if (as_json) {
            print_json_error(result.error());
        } else {
            fmt::print(stderr, "{}\n", result.error());
        }
        return 1;
    }
    if (as_json) {
        fmt::print("{}\n", check_json(*result).dump(-1, ' ', false,
                                                     json::Json::error_handler_t::replace));
        return 0;
    }
    fmt::print("version {}: {}{}\n", result->manifest.version,
               result->version_available ? "available" : "nothing new",
               result->update_required ? ", required" : "");
    if (std::string line = update::release_line(*result); !line.empty()) {
        fmt::print("{}\n", line);
    }
    if (result->launcher_update) {
        fmt::print("launcher {} ({})\n", result->launcher_update->version,
                   result->launcher_update->file.path);
    }
    return 0;
}

}  // namespace tessovar::tool
