#include "core/status/address.hpp"

#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace tessovar::core::status {
HostPort split_address(std::string_view trimmed) {
    std::size_t colon = trimmed.rfind(':');
    if (colon == std::string_view::npos) {
        return {std::string(trimmed), std::to_string(kDefaultPort)};
    }
    return {std::string(trimmed.substr(0, colon)), std::string(trimmed.substr(colon + 1))};
}

std::expected<platform::Ipv4Endpoint, CoreError> resolve_server_address(
    std::string_view address_text) {
    std::string_view trimmed = unicode::trim(address_text);
    HostPort parts = split_address(trimmed);
    auto found = platform::resolve_ipv4(parts.host, parts.port);
    if (!found) {
        return std::unexpected(CoreError::about(CoreError::Kind::ServerNotResolved,
                                                std::string(trimmed),
                                                platform::error_text(found.error())));
    }
    // The exchange speaks IPv4 only; the resolver's order decides among several addresses.
    if (found->empty()) {
        return std::unexpected(
            CoreError::about(CoreError::Kind::ServerNoIpv4, std::string(trimmed)));
    }
    return found->front();
}

}  // namespace tessovar::core::status
