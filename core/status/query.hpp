#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/status/server_status.hpp"
#include "platform/udp.hpp"

// The status exchange with the friends' game server.
namespace tessovar::core::status {

// The whole exchange may take this long after the request is built...
inline constexpr std::chrono::milliseconds kQueryWindow{2500};
// ...and the request is sent again whenever this long has passed without an accepted reply.
inline constexpr std::chrono::milliseconds kRepeatInterval{700};

// Asks the server at `address_text` ("host" or "host:port", default port 26666) for its
// status. Blocks for the name lookup plus at most kQueryWindow: call it from a background job.
// The failure's message is the card's.
[[nodiscard]] std::expected<ServerStatus, CoreError> query_server_status(
    std::string_view address_text);

// Checks one received datagram, in this order: its form (decode_reply), that it came from the
// endpoint the request went to, and that it carries the request's nonce. The status has no
// ping yet.
std::optional<ServerStatus> accept_reply(std::string_view datagram,
                                         const platform::Ipv4Endpoint& from,
                                         const platform::Ipv4Endpoint& asked, std::uint64_t nonce);

}  // namespace tessovar::core::status
