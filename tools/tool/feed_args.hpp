#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "library/activity_log.hpp"
#include "library/library.hpp"
#include "tools/tool/args.hpp"
#include "update/manifest.hpp"
#include "update/updater.hpp"

namespace tessovar::tool {

// The updater the check and update commands share: --feed, --channel, --keys and --ca.
[[nodiscard]] std::expected<update::Updater, std::string> updater_from(const Args& args);

// Whether the arguments are a check or update command line: no options but --feed, --channel,
// --root, --keys, --ca, --exe and --lock-wait (besides the command's flags, --verbose among
// them), --feed and --root among them, nothing positional.
bool feed_args_complete(const Args& args);

// One check of the feed for the library at --root, as the launcher file at --exe sees it.
struct FeedCheck {
    update::Updater updater;
    library::Library library;
    std::optional<std::filesystem::path> exe;
    update::UpdateCheck check;
};

// The check both commands start with; the error is the first failure's message. Once the
// options are understood, the check's outcome goes to `log`.
[[nodiscard]] std::expected<FeedCheck, std::string> check_feed(const Args& args,
                                                               const library::ActivityLog& log);

}  // namespace tessovar::tool
