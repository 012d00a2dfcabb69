/*
 * Runs a UDP responder that answers launcher status requests with a fixed server status given on
 * the command line. read_options turns the parsed arguments into a ServeOptions through number and
 * text, which check each value's range or byte length. serve_status_command then resolves the bind
 * address, installs stop-signal handling, binds the socket, announces the bound endpoint and hands
 * a reply lambda to answer_until_stopped. Exit code 2 means bad arguments, 1 a resolve, bind or
 * serve failure, and 0 help or a stop.
 */
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <limits>

#include "core/status/datagram.hpp"
#include "platform/files.hpp"
#include "platform/signals.hpp"
#include "platform/try.hpp"
#include "platform/udp.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"

namespace tessovar::tool {

namespace {

using core::status::Reply;

constexpr const char* kServeUsage =
    "использование: tessovar-tool serve-status --port N [--bind ADDR] --name NAME\n"
    "         [--description D] [--version-name V] --protocol P [--online N] [--max-players N]\n"
    "Отвечает на запросы состояния от лаунчеров на UDP-порту N адреса ADDR (по умолчанию\n"
    "0.0.0.0), пока его не прервут; запускайте рядом с игровым сервером. Тексты не длиннее\n"
    "64 (название), 200 (описание) и 24 (версия) байт.\n";

// The option's whole decimal number; `fallback` when an optional one is absent.
template <typename T>
std::expected<T, std::string> number(const Args& args, const std::string& name, T fallback,
                                     bool required) {
    auto text = args.value(name);
    if (!text) {
        if (required) {
            return std::unexpected(fmt::format("нужен {}", name));
        }
        return fallback;
    }
    T value{};
    // For an unsigned T, from_chars rejects a sign and reports an out-of-range value instead of
    // wrapping it. For uint16_t, "70000" fails with result_out_of_range and "-1" with
    // invalid_argument. "80x" parses 80 but leaves end short of the text. All three cases give the
    // same message.
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || error != std::errc() || end != text->data() + text->size()) {
        return std::unexpected(fmt::format("{} принимает целое число от 0 до {}", name,
                                           std::numeric_limits<T>::max()));
    }
    return value;
}

std::expected<std::string, std::string> text(const Args& args, const std::string& name,
                                             std::size_t limit, bool required) {
    // A required option that is absent is an error, while an optional one becomes the empty
    // string. The limit counts bytes, not letters: a 40-letter Cyrillic name is 80 bytes, so the
    // 64-byte name limit refuses it.
    if (required && !args.value(name)) {
        return std::unexpected(fmt::format("нужен {}", name));
    }
    std::string value = args.value(name).value_or("");
    // Every launcher would cut a longer text; better to say so now than to show it cut.
    if (value.size() > limit) {
        return std::unexpected(fmt::format("{} принимает не больше {} байт", name, limit));
    }
    return value;
}

struct ServeOptions {
    std::uint16_t port = 0;
    std::string bind;
    core::status::ServerStatus status;
};

std::expected<ServeOptions, std::string> read_options(const Args& args) {
    // Unknown options are refused before any value is read, and any positional argument is an
    // error, so a mistyped option never falls back silently to a default.
    if (auto known = args.only({"--port", "--bind", "--name", "--description", "--version-name",
                                "--protocol", "--online", "--max-players"});
        !known) {
        return std::unexpected(known.error());
    }
    if (!args.positional().empty()) {
        return std::unexpected(fmt::format("лишний аргумент {}", args.positional()[0]));
    }
    ServeOptions options;
    // Only --port, --name and --protocol are required. The bind address defaults to every
    // interface, and the description, version name, online count and max players default to empty
    // or zero.
    options.bind = args.value("--bind").value_or("0.0.0.0");
    TESSOVAR_TRY_ASSIGN(options.port, number<std::uint16_t>(args, "--port", 0, true));
    TESSOVAR_TRY_ASSIGN(options.status.name, text(args, "--name", core::status::kNameLimit, true));
    TESSOVAR_TRY_ASSIGN(options.status.description,
                        text(args, "--description", core::status::kDescriptionLimit, false));
    TESSOVAR_TRY_ASSIGN(options.status.version_name,
                        text(args, "--version-name", core::status::kVersionNameLimit, false));
    TESSOVAR_TRY_ASSIGN(options.status.protocol,
                        number<std::uint64_t>(args, "--protocol", 0, true));
    TESSOVAR_TRY_ASSIGN(options.status.online, number<std::uint16_t>(args, "--online", 0, false));
    TESSOVAR_TRY_ASSIGN(options.status.max_players,
                        number<std::uint16_t>(args, "--max-players", 0, false));
    return options;
}

}  // namespace

int serve_status_command(std::span<const std::string> raw) {
    auto args = Args::parse(raw, {"--help"});
    if (args && args->flag("--help")) {
        fmt::print("{}", kServeUsage);
        return 0;
    }
    // A parse error from Args::parse takes the same path as an option error, so both print the
    // message followed by the usage and exit with 2.
    auto options = args ? read_options(*args) : std::unexpected(args.error());
    if (!options) {
        fmt::print(stderr, "tessovar-tool serve-status: {}\n{}", options.error(), kServeUsage);
        return 2;
    }
    // The port goes to the resolver as text. An address that resolves without error but to no IPv4
    // entry is reported separately, and only the first entry is bound.
    auto local = platform::resolve_ipv4(options->bind, std::to_string(options->port));
    if (!local || local->empty()) {
        fmt::print(stderr, "tessovar-tool serve-status: --bind {}: {}\n", options->bind,
                   local ? "нет адреса IPv4" : platform::error_text(local.error()));
        return 1;
    }
    // Signals first: once the socket is announced, a stop request must end the loop cleanly.
    platform::catch_stop_signals();
    auto socket = platform::UdpSocket::bind(local->front());
    // A failed bind and a failed local_endpoint query both end here, and both are reported against
    // the endpoint that was asked for.
    auto bound = socket ? socket->local_endpoint() : std::unexpected(socket.error());
    if (!bound) {
        fmt::print(stderr, "tessovar-tool serve-status: {}: {}\n",
                   platform::endpoint_text(local->front()), platform::error_text(bound.error()));
        return 1;
    }
    // The printed endpoint is the one the socket reports, not the one requested. stdout is flushed
    // because the process then stays in its loop, and a reader on a pipe would otherwise not see
    // the line.
    fmt::print("отвечаю на запросы состояния на {}\n", platform::endpoint_text(*bound));
    std::fflush(stdout);

    // The lambda holds a reference into options, which lives until this function returns, after
    // the loop ends. A datagram that does not decode as a request makes the lambda return nullopt.
    // A valid one is answered with its own nonce and the fixed status, and the sender's endpoint
    // is ignored.
    const core::status::ServerStatus& status = options->status;
    auto answer = [&status](std::string_view datagram,
                            const platform::Ipv4Endpoint&) -> std::optional<std::string> {
        auto nonce = core::status::decode_request(datagram);
        if (!nonce) {
            return std::nullopt;
        }
        return core::status::encode_reply(Reply{*nonce, status});
    };
    // One byte more than a request, so a longer datagram cannot pass for one after truncation.
    auto served = platform::answer_until_stopped(*socket, core::status::kRequestSize + 1, answer);
    if (!served) {
        fmt::print(stderr, "tessovar-tool serve-status: {}\n",
                   platform::error_text(served.error()));
        return 1;
    }
    return 0;
}

}  // namespace tessovar::tool
