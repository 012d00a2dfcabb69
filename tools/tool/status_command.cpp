/*
 * Implements the status command: it asks one server for its status through query_server_status and
 * prints the result either as one JSON line or as labelled text lines. Text fields received from
 * the server pass through terminal_safe before they are printed as text. Exit codes are 0 on
 * success, 1 when the query fails and 2 for bad arguments.
 */
#include <fmt/format.h>

#include <cstdio>

#include "core/status/query.hpp"
#include "library/json_text.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"

namespace tessovar::tool {

namespace {

constexpr const char* kStatusUsage =
    "использование: tessovar-tool status ADDRESS [--json]\n"
    "Спрашивает игровой сервер друзей о его состоянии, как карточка лаунчера. ADDRESS: HOST\n"
    "или HOST:PORT (UDP, по умолчанию порт 26666).\n";

// The JSON keys match the struct's fields one for one, including the measured ping_ms.
// terminal_safe is not applied on this path.
json::Json status_json(const core::status::ServerStatus& status) {
    json::Json out = json::Json::object();
    out["name"] = status.name;
    out["description"] = status.description;
    out["version_name"] = status.version_name;
    out["protocol"] = status.protocol;
    out["online"] = status.online;
    out["max_players"] = status.max_players;
    out["ping_ms"] = status.ping_ms;
    return out;
}

// The server's texts come from anyone who can answer a datagram: control characters (C0, DEL
// and C1) are shown as escapes so they cannot drive the terminal or break the line format.
std::string terminal_safe(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\x{:02x}", byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += fmt::format("\\u{:04x}", next);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void print_text(const core::status::ServerStatus& status) {
    fmt::print("название: {}\n", terminal_safe(status.name));
    fmt::print("описание: {}\n", terminal_safe(status.description));
    fmt::print("игроки: {} / {}\n", status.online, status.max_players);
    fmt::print("пинг: {} мс\n", status.ping_ms);
    fmt::print("протокол: {}\n", status.protocol);
    fmt::print("версия: {}\n", terminal_safe(status.version_name));
}

}  // namespace

int status_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--json", "--help"});
    if (args && args->flag("--help")) {
        fmt::print("{}", kStatusUsage);
        return 0;
    }
    // --json and --help are flags; only({}) then refuses any option that takes a value, and
    // exactly one address must be given. Any of these errors prints just the usage.
    if (!args || !args->only({}) || args->positional().size() != 1) {
        fmt::print(stderr, "{}", kStatusUsage);
        return 2;
    }
    bool as_json = args->flag("--json");
    auto status = core::status::query_server_status(args->positional()[0]);
    if (!status) {
        if (as_json) {
            print_json_error(status.error().message());
        } else {
            fmt::print(stderr, "{}\n", status.error().message());
        }
        return 1;
    }
    if (as_json) {
        fmt::print("{}\n", status_json(*status).dump());
    } else {
        print_text(*status);
    }
    return 0;
}

}  // namespace tessovar::tool
