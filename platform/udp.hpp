#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// UDP over IPv4 and the system's name resolver: what the friends'-server status exchange needs.
namespace tessovar::platform {

struct Ipv4Endpoint {
    std::array<std::uint8_t, 4> address{};
    std::uint16_t port = 0;

    bool operator==(const Ipv4Endpoint&) const = default;
};

// "a.b.c.d:port".
std::string endpoint_text(const Ipv4Endpoint& endpoint);

namespace detail {
// A whole decimal number no greater than 65535. The resolvers themselves would wrap 70000
// round to 4464 and read an empty service as port 0.
bool is_port_number(std::string_view text);
}  // namespace detail

// Asks the system resolver for `host` and `port` (a decimal number from 0 to 65535; anything
// else fails as a service the resolver does not know) and gives its IPv4 answers in the
// resolver's order. IPv6 answers are left out, so a host known only by IPv6 gives an empty
// list. Error texts (error_text) are the resolver's own.
[[nodiscard]] std::expected<std::vector<Ipv4Endpoint>, std::error_code> resolve_ipv4(
    const std::string& host, const std::string& port);

// An IPv4 UDP socket, closed when the object goes away.
class UdpSocket {
public:
    // Binds to `local`; port 0 lets the system choose a free port.
    [[nodiscard]] static std::expected<UdpSocket, std::error_code> bind(const Ipv4Endpoint& local);
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    [[nodiscard]] std::expected<Ipv4Endpoint, std::error_code> local_endpoint() const;

    [[nodiscard]] std::expected<void, std::error_code> send_to(std::string_view bytes,
                                                               const Ipv4Endpoint& to);

    // How long one `receive` may wait. Must be positive: systems read zero as "forever".
    [[nodiscard]] std::expected<void, std::error_code> set_receive_timeout(
        std::chrono::milliseconds timeout);

    struct Datagram {
        std::size_t size = 0;  // bytes placed in the buffer
        Ipv4Endpoint from;
    };
    // Waits for one datagram (up to the receive time-out) and fills `buffer` with its first
    // bytes; the rest of a longer datagram is dropped.
    [[nodiscard]] std::expected<Datagram, std::error_code> receive(std::span<char> buffer);

private:
    explicit UdpSocket(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;  // wide enough for a Windows SOCKET
};

// A datagram's answer; nothing sends no reply.
using DatagramAnswer =
    std::function<std::optional<std::string>(std::string_view datagram, const Ipv4Endpoint& from)>;

// Receives datagrams of up to `buffer_size` bytes on `socket` and sends each one's answer back
// to its sender, until a stop signal arrives (catch_stop_signals). A reply that cannot be sent
// is dropped. Fails only when receiving fails for another reason than a time-out or a signal.
[[nodiscard]] std::expected<void, std::error_code> answer_until_stopped(
    UdpSocket& socket, std::size_t buffer_size, const DatagramAnswer& answer);

}  // namespace tessovar::platform
