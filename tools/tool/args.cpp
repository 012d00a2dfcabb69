/*
 * Parses a command's argument list into valueless flags, name-value options and positional values,
 * and answers lookups on the result. Options are kept as an ordered list of pairs, not a map, so a
 * repeated option keeps all its values for values() while value() picks the last. print_json_error
 * is the one-line failure output shared by the commands that accept --json.
 */
#include "tools/tool/args.hpp"

#include "platform/files.hpp"

#include <fmt/format.h>

#include "library/json_text.hpp"

namespace tessovar::tool {

std::expected<Args, std::string> Args::parse(std::span<const std::string> args,
                                             const std::set<std::string>& flags) {
    Args out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A bare "--" is kept as a positional value and does not end option parsing, so a "--x"
        // after it is still read as an option.
        if (!arg.starts_with("--") || arg == "--") {
            out.positional_.push_back(arg);
            continue;
        }
        if (flags.contains(arg)) {
            out.flags_.insert(arg);
            continue;
        }
        // A value-taking option as the last argument fails the whole parse; e.g. ["--root"] gives
        // an error instead of an Args.
        if (i + 1 >= args.size()) {
            return std::unexpected(fmt::format("после {} нужно значение", arg));
        }
        // The next argument is taken as the value whatever it looks like, even if it begins with
        // "--".
        out.options_.emplace_back(arg, args[++i]);
    }
    return out;
}

std::optional<std::string> Args::value(const std::string& name) const {
    // The last one wins, as in most command lines: a script can override an earlier value.
    for (auto it = options_.rbegin(); it != options_.rend(); ++it) {
        if (it->first == name) {
            return it->second;
        }
    }
    return std::nullopt;
}

// Every value in command-line order; e.g. "--note a --note b" gives {"a", "b"}.
std::vector<std::string> Args::values(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [key, value] : options_) {
        if (key == name) {
            out.push_back(value);
        }
    }
    return out;
}

std::optional<std::filesystem::path> Args::path(const std::string& name) const {
    if (auto text = value(name)) {
        return platform::utf8_path(*text);
    }
    return std::nullopt;
}

std::filesystem::path Args::positional_path(std::size_t index) const {
    // at() throws std::out_of_range for an index past the positional values, so callers check
    // positional().size() first.
    return platform::utf8_path(positional_.at(index));
}

bool Args::flag(const std::string& name) const {
    return flags_.contains(name);
}

// An option given with an empty value counts as present and returns the empty string.
std::expected<std::string, std::string> Args::required(const std::string& name) const {
    if (auto found = value(name)) {
        return *found;
    }
    return std::unexpected(fmt::format("нужен {}", name));
}

// Reports the first unknown option in command-line order.
std::expected<void, std::string> Args::only(const std::set<std::string>& known) const {
    for (const auto& [key, value] : options_) {
        if (!known.contains(key)) {
            return std::unexpected(fmt::format("неизвестный параметр {}", key));
        }
    }
    return {};
}

void print_json_error(const std::string& message) {
    // An indent of -1 keeps the object on one line, and the false leaves non-ASCII text as UTF-8
    // instead of escaping it.
    fmt::print("{}\n", json::Json{{"error", message}}.dump(-1, ' ', false,
                                                           json::Json::error_handler_t::replace));
}

}  // namespace tessovar::tool
