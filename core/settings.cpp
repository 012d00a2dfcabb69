#include "core/settings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "core/defaults.hpp"
#include "library/json_text.hpp"
#include "platform/files.hpp"
#include "platform/replace_file.hpp"
#include "platform/try.hpp"
#include "platform/unicode.hpp"

namespace tessovar::core {

namespace fs = std::filesystem;
using json::Json;
using library::Channel;

namespace {

constexpr std::size_t kMaxFeedLength = 300;

// Stands where the system's own read error would, so it is worded like one.
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

constexpr std::string_view kDevRefused = "канал dev не выкладывается: нужен stable или beta";
constexpr std::string_view kNotAFile = "это не обычный файл";
constexpr std::string_view kTooLarge = "файл больше 1 МиБ";

// Settings are a few lines; a larger file is a mistake, and is not read into memory.
constexpr std::size_t kMaxSettingsSize = std::size_t{1} << 20;

using Kind = CoreError::Kind;

CoreError failure(const fs::path& path, std::string why) {
    return CoreError::at(Kind::SettingsFile, path, std::move(why));
}

// The file's text; nothing when it does not exist; otherwise the system's description of why
// it cannot be read.
std::expected<std::optional<std::string>, std::string> read_settings_text(const fs::path& path) {
    // A FIFO or a device put in the file's place must not hang the start.
    auto bytes = platform::read_regular_file(path, kMaxSettingsSize);
    if (!bytes) {
        if (bytes.error() == std::errc::no_such_file_or_directory) {
            return std::optional<std::string>();
        }
        if (bytes.error() == std::errc::invalid_argument) {
            return std::unexpected(std::string(kNotAFile));
        }
        if (bytes.error() == std::errc::file_too_large) {
            return std::unexpected(std::string(kTooLarge));
        }
        return std::unexpected(platform::error_text(bytes.error()));
    }
    if (!unicode::is_valid_utf8(*bytes)) {
        return std::unexpected(std::string(kNotUtf8));
    }
    return std::optional<std::string>(std::move(*bytes));
}

std::expected<std::optional<Channel>, std::string> read_channel(const json::Object& object) {
    TESSOVAR_TRY_ASSIGN(auto name, object.optional_string("channel"));
    if (!name) {
        return std::optional<Channel>();
    }
    if (auto channel = library::parse_channel(*name)) {
        return channel;
    }
    return std::unexpected(json::Object::invalid_value(
        **object.find("channel"),
        fmt::format("unknown variant `{}`, expected one of `stable`, `beta`, `dev`", *name)));
}

// Unicode scalar values; the text comes from a text field, so it is UTF-8.
std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

// The unicode module's trim is the one White_Space test there is: a character it removes
// entirely is white space.
bool has_white_space(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = unicode::next_boundary(text, at);
        if (unicode::trim(text.substr(at, next - at)).empty()) {
            return true;
        }
        at = next;
    }
    return false;
}

// A URL scheme's word: a letter, then letters, digits, "+", "-" or ".".
bool is_scheme(std::string_view word) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return !word.empty() && letter(word.front()) &&
           std::all_of(word.begin(), word.end(), [&](char c) {
               return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
           });
}

bool is_local_machine(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1";
}

// A member of the settings object, as its map holds it, that is the address.
constexpr auto is_feed = [](const auto& member) { return member.first == "feed"; };

// Removes "feed" as the settings file's format defines it: the last entry takes the removed
// one's place and the others keep their order. A key the file repeats stays repeated, and a
// repeated "feed" goes entirely.
void remove_feed(Json& object) {
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    for (auto found = std::ranges::find_if(members, is_feed); found != members.end();
         found = std::ranges::find_if(members, is_feed)) {
        Json::object_t::Container out;
        for (auto it = members.begin(); it != std::prev(members.end()); ++it) {
            if (it == found) {
                out.emplace_back(members.back().first, std::move(members.back().second));
            } else {
                out.emplace_back(it->first, std::move(it->second));
            }
        }
        members = std::move(out);
    }
}

}  // namespace

Settings builtin_settings() {
    return {std::string(kBuiltinFeed), std::string(kBuiltinServer), Channel::Stable};
}

LoadedSettings load_settings(const fs::path& data_dir) {
    fs::path path = data_dir / kSettingsFileName;
    auto fallback = [&](std::string why) {
        return LoadedSettings{builtin_settings(),
                              CoreError::at(Kind::SettingsFallback, path, std::move(why))};
    };
    auto text = read_settings_text(path);
    if (!text) {
        return fallback(text.error());
    }
    if (!*text) {
        return {builtin_settings(), std::nullopt};
    }
    auto settings = parse_overrides(**text);
    if (!settings) {
        return fallback(settings.error());
    }
    return {std::move(*settings), std::nullopt};
}

namespace {

std::expected<Overrides, std::string> decode_overrides(const Json& value) {
    TESSOVAR_TRY_ASSIGN(auto object, json::Object::of(value, "Overrides"));
    TESSOVAR_TRY_ASSIGN(auto feed, object.optional_string("feed"));
    TESSOVAR_TRY_ASSIGN(auto channel, read_channel(object));
    TESSOVAR_TRY_ASSIGN(auto server, object.optional_string("server"));
    return Overrides{std::move(feed), channel, std::move(server)};
}

}  // namespace

std::expected<Overrides, std::string> read_overrides(std::string_view text) {
    return json::read<Overrides>(text, decode_overrides);
}

namespace {

// What a decoded file must also pass, and the built-in values for what it leaves out.
std::expected<Settings, std::string> settings_from(
    const std::expected<Overrides, std::string>& overrides) {
    if (!overrides) {
        return std::unexpected(overrides.error());
    }
    if (overrides->channel == Channel::Dev) {
        return std::unexpected(std::string(kDevRefused));
    }
    if (overrides->feed) {
        if (auto plain = refuse_credentials(*overrides->feed); !plain) {
            return std::unexpected(plain.error().message());
        }
    }
    return Settings{overrides->feed.value_or(std::string(kBuiltinFeed)),
                    overrides->server.value_or(std::string(kBuiltinServer)),
                    overrides->channel.value_or(Channel::Stable)};
}

}  // namespace

std::expected<Settings, std::string> parse_overrides(std::string_view text) {
    return settings_from(read_overrides(text));
}

std::expected<void, CoreError> refuse_credentials(std::string_view feed) {
    // The part that names the server: after the scheme and its slashes (as many as there are,
    // since HTTP clients forgive a wrong count; from the start where there is no scheme) up to
    // the path, query or fragment.
    std::string_view rest = unicode::trim(feed);
    if (auto colon = rest.find(':');
        colon != std::string_view::npos && is_scheme(rest.substr(0, colon))) {
        rest.remove_prefix(colon + 1);
        while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) {
            rest.remove_prefix(1);
        }
    }
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) {
        return std::unexpected(
            CoreError::about(Kind::AddressNoHost, std::string(kBuiltinFeedHost)));
    }
    return {};
}

std::expected<std::string, CoreError> validate_feed_address(std::string_view typed) {
    std::string_view address = unicode::trim(typed);
    while (address.ends_with('/')) {
        address.remove_suffix(1);
    }
    if (scalar_count(address) > kMaxFeedLength) {
        return std::unexpected(CoreError::rule(Kind::AddressTooLong));
    }
    if (has_white_space(address)) {
        return std::unexpected(CoreError::rule(Kind::AddressHasSpaces));
    }

    std::string lower = unicode::ascii_lower(address);
    std::string_view scheme;
    if (lower.starts_with("https://")) {
        scheme = "https://";
    } else if (lower.starts_with("http://")) {
        scheme = "http://";
    } else {
        return std::unexpected(CoreError::rule(Kind::AddressNoScheme));
    }

    std::string_view rest = std::string_view(lower).substr(scheme.size());
    std::string_view host = rest.substr(0, rest.find_first_of("/?:#"));
    bool host_ok =
        !host.empty() && (host.find('.') != std::string_view::npos || is_local_machine(host));
    if (!host_ok || rest.find_first_of("#?@") != std::string_view::npos) {
        return std::unexpected(
            CoreError::about(Kind::AddressNoHost, std::string(kBuiltinFeedHost)));
    }
    if (scheme == "http://" && !is_local_machine(host)) {
        return std::unexpected(CoreError::rule(Kind::AddressPlainHttp));
    }
    // A pasted manifest link: the server address is whatever precedes our folder.
    if (auto folder = lower.find(fmt::format("/{}/", kProductWord)); folder != std::string::npos) {
        return std::unexpected(
            CoreError::about(Kind::AddressLinkWithServer, std::string(address.substr(0, folder))));
    }
    if (lower.ends_with(".json")) {
        return std::unexpected(
            CoreError::about(Kind::AddressLinkToFile, std::string(kBuiltinFeedHost)));
    }
    return fmt::format("{}{}", scheme, address.substr(scheme.size()));
}

std::expected<void, CoreError> save_feed(std::string& current_feed, const fs::path& data_dir,
                                         std::optional<std::string> new_feed) {
    fs::path path = data_dir / kSettingsFileName;
    auto text = read_settings_text(path);
    if (!text) {
        return std::unexpected(failure(path, text.error()));
    }

    Json object = Json::object();
    if (*text) {
        auto parsed = json::parse(**text);
        if (!parsed || !parsed->is_object()) {
            return std::unexpected(CoreError::at(Kind::SettingsBroken, path));
        }
        object = std::move(*parsed);
    }
    if (new_feed) {
        // A hand-written file may give "feed" twice; the new address is then the only one.
        if (std::ranges::count_if(object.get_ref<const Json::object_t&>(), is_feed) > 1) {
            remove_feed(object);
        }
        object["feed"] = *new_feed;
    } else {
        remove_feed(object);
    }

    auto out = json::pretty(object);
    if (!out) {
        return std::unexpected(failure(path, out.error()));
    }
    // Never write a file that the next start would refuse. The message has no position: it
    // would point into the new text, which the player never sees.
    if (auto check = settings_from(decode_overrides(object)); !check) {
        return std::unexpected(failure(path, check.error()));
    }

    fs::path part = path;
    part += ".part";
    if (auto replaced = platform::replace_file(path, *out, part); !replaced) {
        return std::unexpected(failure(path, platform::error_text(replaced.error().code)));
    }
    current_feed = new_feed ? std::move(*new_feed) : std::string(kBuiltinFeed);
    return {};
}

}  // namespace tessovar::core
