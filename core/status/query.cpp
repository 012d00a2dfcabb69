#include "core/status/query.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

#include "core/status/address.hpp"
#include "core/status/datagram.hpp"
#include "platform/files.hpp"
#include "platform/try.hpp"

namespace tessovar::core::status {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::unexpected<CoreError> socket_failed(std::error_code error) {
    return std::unexpected(
        CoreError::about(CoreError::Kind::ServerSocket, {}, platform::error_text(error)));
}

// Whole milliseconds since `start`, rounded down.
std::uint32_t ping_since(Clock::time_point start) {
    auto elapsed = std::chrono::floor<milliseconds>(Clock::now() - start).count();
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(elapsed, 0, std::numeric_limits<std::uint32_t>::max()));
}

// How long the next receive may wait: what is left of the window, but no longer than the
// repeat interval and never zero (a zero time-out would wait forever).
milliseconds receive_wait(Clock::time_point start) {
    Clock::duration left = std::max(Clock::duration::zero(), kQueryWindow - (Clock::now() - start));
    Clock::duration wait = std::max<Clock::duration>(
        std::min<Clock::duration>(left, kRepeatInterval), milliseconds(1));
    return std::chrono::ceil<milliseconds>(wait);
}

}  // namespace

std::optional<ServerStatus> accept_reply(std::string_view datagram,
                                         const platform::Ipv4Endpoint& from,
                                         const platform::Ipv4Endpoint& asked, std::uint64_t nonce) {
    auto reply = decode_reply(datagram);
    if (!reply || from != asked || reply->nonce != nonce) {
        return std::nullopt;
    }
    return std::move(reply->status);
}

std::expected<ServerStatus, CoreError> query_server_status(std::string_view address_text) {
    TESSOVAR_TRY_ASSIGN(auto asked, resolve_server_address(address_text));
    // Any local port: each query has its own socket, so concurrent queries never see each
    // other's replies.
    auto socket = platform::UdpSocket::bind(platform::Ipv4Endpoint{});
    if (!socket) {
        return socket_failed(socket.error());
    }
    const std::uint64_t nonce = nonce_at(std::chrono::system_clock::now());
    const std::string request = encode_request(nonce);
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> last_sent;
    std::array<char, kReceiveBufferSize> buffer{};
    for (;;) {
        if (Clock::now() - start >= kQueryWindow) {
            return std::unexpected(
                CoreError::about(CoreError::Kind::ServerSilent, std::string(address_text)));
        }
        if (!last_sent || Clock::now() - *last_sent >= kRepeatInterval) {
            if (auto sent = socket->send_to(request, asked); !sent) {
                return std::unexpected(CoreError::about(CoreError::Kind::ServerSend, {},
                                                        platform::error_text(sent.error())));
            }
            last_sent = Clock::now();
        }
        if (auto set = socket->set_receive_timeout(receive_wait(start)); !set) {
            return socket_failed(set.error());
        }
        // A time-out or any other receive error just starts the next round.
        auto datagram = socket->receive(buffer);
        if (!datagram) {
            continue;
        }
        auto status = accept_reply({buffer.data(), datagram->size}, datagram->from, asked, nonce);
        if (status) {
            status->ping_ms = ping_since(start);
            return std::move(*status);
        }
    }
}

}  // namespace tessovar::core::status
