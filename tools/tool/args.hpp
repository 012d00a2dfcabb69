#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tessovar::tool {

// A command's arguments: "--name value" options, "--flag" switches and positional values.
class Args {
public:
    // `flags` are the options that take no value; every other "--x" takes the next argument.
    [[nodiscard]] static std::expected<Args, std::string> parse(std::span<const std::string> args,
                                                                const std::set<std::string>& flags);

    // The option's last value.
    std::optional<std::string> value(const std::string& name) const;
    std::vector<std::string> values(const std::string& name) const;
    bool flag(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }
    // The option's last value, or a positional value, as a path: the words are UTF-8 on every
    // system, which a path made straight from a std::string would take for the ANSI code page
    // on Windows.
    std::optional<std::filesystem::path> path(const std::string& name) const;
    std::filesystem::path positional_path(std::size_t index) const;

    // The option's value, or a message naming the missing option.
    [[nodiscard]] std::expected<std::string, std::string> required(const std::string& name) const;

    // Fails on any option not in `known` (flags included).
    [[nodiscard]] std::expected<void, std::string> only(const std::set<std::string>& known) const;

private:
    std::vector<std::pair<std::string, std::string>> options_;
    std::set<std::string> flags_;
    std::vector<std::string> positional_;
};

// How a command given --json reports its failure: {"error": message} on one line of standard
// output. Bytes that are not UTF-8 (a user's path may carry them) print as U+FFFD.
void print_json_error(const std::string& message);

}  // namespace tessovar::tool
