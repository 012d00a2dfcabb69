/*
 * Builds the check and update commands' shared front half: an Updater from the feed options, the
 * allowed option set, and one feed check against a library. check_feed locates the library without
 * creating it, fetches the checked manifest, and only after the server has answered opens the
 * library. It then assesses the update for the running launcher, and passes every outcome, success
 * or failure, to log_check before returning.
 */
#include "tools/tool/feed_args.hpp"

#include "core/settings.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"
#include "tools/tool/activity.hpp"
#include "tools/tool/signing.hpp"
#include "update/product.hpp"

namespace tessovar::tool {

std::expected<update::Updater, std::string> updater_from(const Args& args) {
    // Without --channel the stable channel is used.
    auto channel = library::parse_channel(args.value("--channel").value_or("stable"));
    if (!channel) {
        return std::unexpected("--channel принимает stable, beta или dev");
    }
    // Empty when --feed is absent; callers run feed_args_complete first, which requires it.
    std::string feed = args.value("--feed").value_or("");
    // Refused before anything is logged or asked: the address is written to launcher.log.
    if (auto plain = core::refuse_credentials(feed); !plain) {
        return std::unexpected(plain.error().message());
    }
    // Key reading fails the whole call with its message; without --keys, release_keys supplies the
    // built-in release keys, as the usage text says.
    TESSOVAR_TRY_ASSIGN(auto keys, release_keys(args.value("--keys")));
    update::Updater updater = update::new_updater(feed, update::kProductWord, *channel, keys);
    // Left empty without --ca, which per the usage text means the system certificates are trusted.
    updater.ca_file = args.path("--ca");
    return updater;
}

bool feed_args_complete(const Args& args) {
    // Flags such as --json and --verbose are not options, so only() ignores them.
    return args.only({"--feed", "--channel", "--root", "--keys", "--ca", "--exe", "--lock-wait"}) &&
           args.value("--feed") && args.value("--root") && args.positional().empty();
}

std::expected<FeedCheck, std::string> check_feed(const Args& args,
                                                 const library::ActivityLog& log) {
    TESSOVAR_TRY_ASSIGN(auto updater, updater_from(args));
    std::optional<std::filesystem::path> exe = args.path("--exe");
    std::optional<library::Library> library;
    // Immediately invoked so that every failure path comes out as one expected value, which
    // log_check can record in one place.
    auto check = [&]() -> std::expected<update::UpdateCheck, std::string> {
        // The library's folders are made only once the server has answered: a check that
        // fails leaves no trace but its line in the log of a library that is there already.
        auto located = library::Library::at(platform::utf8_path(*args.value("--root")));
        if (!located) {
            return std::unexpected(located.error().message());
        }
        auto manifest = update::fetch_checked_manifest(updater);
        if (!manifest) {
            return std::unexpected(manifest.error().message());
        }
        // Opened only after the manifest arrived, so a failed fetch does not create the library's
        // folders.
        auto opened = library::Library::open(located->root);
        if (!opened) {
            return std::unexpected(opened.error().message());
        }
        library = std::move(*opened);
        // The launcher is described as this tool's built-in launcher version and the --exe file,
        // or an empty path when --exe is absent.
        update::RunningLauncher running{std::string(update::kLauncherVersion),
                                        exe.value_or(std::filesystem::path())};
        auto assessed =
            update::assess_update(*manifest, updater.app, updater.channel, library->root, running);
        if (!assessed) {
            return std::unexpected(assessed.error().message());
        }
        return std::move(*assessed);
    }();
    // Logged before the error is returned, so a failed check still leaves its line.
    log_check(log, updater.base, check);
    if (!check) {
        return std::unexpected(check.error());
    }
    // library holds a value here: a successful check passed the assignment above before
    // assess_update, the only step after it.
    return FeedCheck{.updater = std::move(updater),
                     .library = std::move(*library),
                     .exe = std::move(exe),
                     .check = std::move(*check)};
}

}  // namespace tessovar::tool
