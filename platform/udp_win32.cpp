// Windows UDP sockets (Winsock) and the system's name resolver.
#include <winsock2.h>

#include <mswsock.h>
#include <ws2tcpip.h>

#include <cassert>
#include <cstring>

#include "platform/ipv4_sockaddr.hpp"
#include "platform/signals.hpp"
#include "platform/try.hpp"
#include "platform/udp.hpp"
#include "platform/win32_support.hpp"

namespace tessovar::platform {
namespace {

using detail::from_sockaddr;
using detail::to_sockaddr;

std::unexpected<std::error_code> socket_failed() {
    return win32::fail_with(static_cast<DWORD>(::WSAGetLastError()));
}

// Winsock needs starting once per process before the first socket or lookup; it stays up
// until the process ends.
bool winsock_ready() {
    static const bool ready = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

SOCKET socket_of(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

// Often enough that a stop request landing just before a receive starts is still seen promptly.
constexpr std::chrono::milliseconds kStopCheckInterval{200};

}  // namespace

std::expected<std::vector<Ipv4Endpoint>, std::error_code> resolve_ipv4(const std::string& host,
                                                                       const std::string& port) {
    // Windows reads an empty host as this computer and answers with its addresses; it names
    // no host, as everywhere else.
    if (host.empty() || !detail::is_port_number(port)) {
        return win32::fail_with(WSAHOST_NOT_FOUND);
    }
    if (!winsock_ready()) {
        return socket_failed();
    }
    ADDRINFOW hints{};
    // Any family: an IPv6-only host must come back as an answer without IPv4 entries, not as
    // a failed lookup.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = AI_NUMERICSERV;
    ADDRINFOW* found = nullptr;
    int error =
        ::GetAddrInfoW(win32::widen(host).c_str(), win32::widen(port).c_str(), &hints, &found);
    if (error != 0) {
        return win32::fail_with(static_cast<DWORD>(error));
    }
    std::vector<Ipv4Endpoint> out;
    for (const ADDRINFOW* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in address{};
            std::memcpy(&address, entry->ai_addr, sizeof address);
            out.push_back(from_sockaddr(address));
        }
    }
    ::FreeAddrInfoW(found);
    return out;
}

std::expected<UdpSocket, std::error_code> UdpSocket::bind(const Ipv4Endpoint& local) {
    if (!winsock_ready()) {
        return socket_failed();
    }
    SOCKET handle =
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) {
        return socket_failed();
    }
    UdpSocket socket(static_cast<std::intptr_t>(handle));
    // Windows turns an ICMP "port unreachable" for an earlier datagram into a failure of the
    // next receive; a repeated request to a server that is not up yet must just go unanswered.
    BOOL report = FALSE;
    DWORD returned = 0;
    (void)::WSAIoctl(handle, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned,
                     nullptr, nullptr);
    sockaddr_in address = to_sockaddr(local);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return socket_failed();
    }
    return socket;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(other.handle_) {
    other.handle_ = static_cast<std::intptr_t>(INVALID_SOCKET);
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

UdpSocket::~UdpSocket() {
    if (socket_of(handle_) != INVALID_SOCKET) {
        ::closesocket(socket_of(handle_));
    }
}

std::expected<Ipv4Endpoint, std::error_code> UdpSocket::local_endpoint() const {
    sockaddr_in address{};
    int size = sizeof address;
    if (::getsockname(socket_of(handle_), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return socket_failed();
    }
    return from_sockaddr(address);
}

std::expected<void, std::error_code> UdpSocket::send_to(std::string_view bytes,
                                                        const Ipv4Endpoint& to) {
    sockaddr_in address = to_sockaddr(to);
    if (::sendto(socket_of(handle_), bytes.data(), static_cast<int>(bytes.size()), 0,
                 reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        return socket_failed();
    }
    return {};
}

std::expected<void, std::error_code> UdpSocket::set_receive_timeout(
    std::chrono::milliseconds timeout) {
    assert(timeout.count() > 0);
    DWORD value = static_cast<DWORD>(timeout.count());
    if (::setsockopt(socket_of(handle_), SOL_SOCKET, SO_RCVTIMEO,
                     reinterpret_cast<const char*>(&value), sizeof value) != 0) {
        return socket_failed();
    }
    return {};
}

std::expected<UdpSocket::Datagram, std::error_code> UdpSocket::receive(std::span<char> buffer) {
    // The time-out is waited out here as well: Wine lets a blocking receive wait for ever
    // whatever SO_RCVTIMEO says, and callers rely on it to notice a stop or a closed window.
    DWORD timeout = 0;
    int timeout_size = sizeof timeout;
    if (::getsockopt(socket_of(handle_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeout),
                     &timeout_size) == 0 &&
        timeout > 0) {
        WSAPOLLFD waiting{socket_of(handle_), POLLRDNORM, 0};
        int ready = ::WSAPoll(&waiting, 1, static_cast<INT>(timeout));
        if (ready == 0) {
            return win32::fail_with(WSAETIMEDOUT);
        }
        if (ready == SOCKET_ERROR) {
            return socket_failed();
        }
    }
    sockaddr_in address{};
    int size = sizeof address;
    int n = ::recvfrom(socket_of(handle_), buffer.data(), static_cast<int>(buffer.size()), 0,
                       reinterpret_cast<sockaddr*>(&address), &size);
    if (n == SOCKET_ERROR) {
        // A longer datagram fills the buffer and reports itself cut: the rest is dropped, as
        // on POSIX systems.
        if (::WSAGetLastError() == WSAEMSGSIZE) {
            return Datagram{buffer.size(), from_sockaddr(address)};
        }
        return socket_failed();
    }
    return Datagram{static_cast<std::size_t>(n), from_sockaddr(address)};
}

std::expected<void, std::error_code> answer_until_stopped(UdpSocket& socket,
                                                          std::size_t buffer_size,
                                                          const DatagramAnswer& answer) {
    TESSOVAR_TRY(socket.set_receive_timeout(kStopCheckInterval));
    std::vector<char> buffer(buffer_size);
    while (!stop_requested()) {
        auto datagram = socket.receive(buffer);
        if (!datagram) {
            if (datagram.error() == std::errc::timed_out ||
                datagram.error() == std::errc::interrupted) {
                continue;
            }
            return std::unexpected(datagram.error());
        }
        auto reply = answer({buffer.data(), datagram->size}, datagram->from);
        if (reply) {
            // A sender that cannot be answered (gone, or a forged address) is its own loss.
            (void)socket.send_to(*reply, datagram->from);
        }
    }
    return {};
}

}  // namespace tessovar::platform
