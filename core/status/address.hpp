#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "platform/udp.hpp"

// The friends' server address text ("host" or "host:port") and how it becomes an IPv4 endpoint.
namespace tessovar::core::status {

inline constexpr std::uint16_t kDefaultPort = 26666;

struct HostPort {
    std::string host;
    std::string port;

    bool operator==(const HostPort&) const = default;
};

// Splits an already trimmed address at its last colon; without any colon the whole text is the
// host and the port is the default one.
HostPort split_address(std::string_view trimmed);

// Trims `address_text`, resolves it with the system resolver and takes the first IPv4 answer.
// The failure names the trimmed text.
[[nodiscard]] std::expected<platform::Ipv4Endpoint, CoreError> resolve_server_address(
    std::string_view address_text);

}  // namespace tessovar::core::status
