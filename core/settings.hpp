#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "library/channel.hpp"

// The settings file launcher.cfg in the data folder, and the rules for a typed update-server
// address. Every failure is a CoreError, one Russian line for the screen.
namespace tessovar::core {

inline constexpr const char* kSettingsFileName = "launcher.cfg";

// What launcher.cfg says; an absent key (or null) is nothing.
struct Overrides {
    std::optional<std::string> feed;
    std::optional<library::Channel> channel;
    std::optional<std::string> server;

    bool operator==(const Overrides&) const = default;
};

// The values the rest of the launcher uses.
struct Settings {
    std::string feed;
    std::string server;
    library::Channel channel = library::Channel::Stable;

    bool operator==(const Settings&) const = default;
};

struct LoadedSettings {
    Settings settings;
    // Shown as a notice when the file could not be used.
    std::optional<CoreError> warning;
};

Settings builtin_settings();

// Reads launcher.cfg from `data_dir`. Never fails: a bad file gives the built-in settings and
// a warning, a missing one the built-in settings alone. File values and defaults never mix.
LoadedSettings load_settings(const std::filesystem::path& data_dir);

// Decodes the file's JSON object; the error is the JSON reader's message.
[[nodiscard]] std::expected<Overrides, std::string> read_overrides(std::string_view text);

// Decodes the file's text and fills what it leaves out with the built-in values.
// A "dev" channel is refused: nothing is published there; so is a feed with credentials.
[[nodiscard]] std::expected<Settings, std::string> parse_overrides(std::string_view text);

// Checks a typed update-server address and gives it back trimmed, without trailing "/" and
// with a lower-case scheme; the error is shown under the input field.
[[nodiscard]] std::expected<std::string, CoreError> validate_feed_address(std::string_view typed);

// Refuses an update-server address that carries a user name or password
// ("https://user:token@host"), with the typed address's own message for it: the address goes
// to launcher.log, which players are asked to send, and into every error that names a file on
// the server. launcher.cfg and the tool's --feed pass through this; a typed address through
// validate_feed_address, which refuses any "@".
[[nodiscard]] std::expected<void, CoreError> refuse_credentials(std::string_view feed);

// Stores `new_feed` (a validated address) in launcher.cfg, or removes the "feed" key when it is
// absent, keeping every other key. On success `current_feed` becomes the effective address.
[[nodiscard]] std::expected<void, CoreError> save_feed(std::string& current_feed,
                                                       const std::filesystem::path& data_dir,
                                                       std::optional<std::string> new_feed);

}  // namespace tessovar::core
