// POSIX UDP sockets and the system's name resolver.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

#include "platform/ipv4_sockaddr.hpp"
#include "platform/posix_errors.hpp"
#include "platform/signals.hpp"
#include "platform/try.hpp"
#include "platform/udp.hpp"

namespace tessovar::platform {
namespace {

using detail::from_sockaddr;
using detail::to_sockaddr;
using posix::fail;

// getaddrinfo's own error numbers, with gai_strerror's texts.
class ResolverCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "resolver"; }
    std::string message(int code) const override { return ::gai_strerror(code); }
};

// One shared instance: std::error_code compares categories by identity, so every resolver code
// must be built with this same object.
const std::error_category& resolver_category() {
    static const ResolverCategory category;
    return category;
}

// Often enough that a signal landing just before a receive starts is still seen promptly.
constexpr std::chrono::milliseconds kStopCheckInterval{200};

}  // namespace

std::expected<std::vector<Ipv4Endpoint>, std::error_code> resolve_ipv4(const std::string& host,
                                                                       const std::string& port) {
    // A port that is not a plain decimal number up to 65535 is refused here with the resolver's
    // own EAI_NONAME, as if the resolver had rejected the service.
    if (!detail::is_port_number(port)) {
        return std::unexpected(std::error_code(EAI_NONAME, resolver_category()));
    }
    addrinfo hints{};
    // Any family: an IPv6-only host must come back as an answer without IPv4 entries, not as
    // a failed lookup.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    // AI_NUMERICSERV keeps the resolver from looking the port up as a service name; the check
    // above has already made sure it is all digits.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    // EAI_SYSTEM means the real cause is in errno, so it is reported as a system error rather than
    // a resolver one.
    if (error == EAI_SYSTEM) {
        return fail();
    }
    // found is only filled on success, so these early returns have nothing to free.
    if (error != 0) {
        return std::unexpected(std::error_code(error, resolver_category()));
    }
    std::vector<Ipv4Endpoint> out;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // Only IPv4 entries long enough to hold a sockaddr_in are taken, keeping the resolver's
        // order; copying out with memcpy avoids reading through a cast pointer.
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in address{};
            std::memcpy(&address, entry->ai_addr, sizeof address);
            out.push_back(from_sockaddr(address));
        }
    }
    ::freeaddrinfo(found);
    return out;
}

std::expected<UdpSocket, std::error_code> UdpSocket::bind(const Ipv4Endpoint& local) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        return fail();
    }
    // From here socket owns fd, so every later return closes it; the return expression fail() is
    // evaluated before socket is destroyed, so the close happens only after it.
    UdpSocket socket(fd);
    sockaddr_in address = to_sockaddr(local);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return fail();
    }
    return socket;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(other.handle_) {
    other.handle_ = -1;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Swapping hands this object's old socket to other, whose destructor then closes it.
    std::swap(handle_, other.handle_);
    return *this;
}

// A moved-from object holds -1 and closes nothing.
UdpSocket::~UdpSocket() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

std::expected<Ipv4Endpoint, std::error_code> UdpSocket::local_endpoint() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&address), &size) !=
        0) {
        return fail();
    }
    return from_sockaddr(address);
}

Status UdpSocket::send_to(std::string_view bytes, const Ipv4Endpoint& to) {
    sockaddr_in address = to_sockaddr(to);
    for (;;) {
        ssize_t sent = ::sendto(static_cast<int>(handle_), bytes.data(), bytes.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent >= 0) {
            return {};
        }
        // EINTR means a signal cut in before anything was sent, so the send is tried again; any
        // other error is returned.
        if (errno != EINTR) {
            return fail();
        }
    }
}

Status UdpSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
    assert(timeout.count() > 0);
    timeval value{};
    // For example 1500 ms becomes 1 s and 500000 µs; the assert keeps out zero, which the header
    // notes would mean no time-out at all.
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    if (::setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) !=
        0) {
        return fail();
    }
    return {};
}

std::expected<UdpSocket::Datagram, std::error_code> UdpSocket::receive(std::span<char> buffer) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    // A datagram longer than the buffer is cut to buffer.size() bytes and n counts only those;
    // when the receive time-out passes, recvfrom fails with EAGAIN or EWOULDBLOCK.
    ssize_t n = ::recvfrom(static_cast<int>(handle_), buffer.data(), buffer.size(), 0,
                           reinterpret_cast<sockaddr*>(&address), &size);
    if (n < 0) {
        return fail();
    }
    return Datagram{static_cast<std::size_t>(n), from_sockaddr(address)};
}

Status answer_until_stopped(UdpSocket& socket, std::size_t buffer_size,
                            const DatagramAnswer& answer) {
    // The 200 ms time-out makes every receive return regularly, so stop_requested is checked again
    // even when no datagram arrives.
    TESSOVAR_TRY(socket.set_receive_timeout(kStopCheckInterval));
    std::vector<char> buffer(buffer_size);
    while (!stop_requested()) {
        auto datagram = socket.receive(buffer);
        if (!datagram) {
            int code = datagram.error().value();
            // Time-outs and interrupting signals only send the loop back to its stop check; any
            // other receive error ends it.
            if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) {
                continue;
            }
            return std::unexpected(datagram.error());
        }
        // The answer sees only the bytes that were received, and its reply, if any, goes back to
        // the address the datagram came from.
        auto reply = answer({buffer.data(), datagram->size}, datagram->from);
        if (reply) {
            // A sender that cannot be answered (gone, or a forged address) is its own loss.
            (void)socket.send_to(*reply, datagram->from);
        }
    }
    return {};
}

}  // namespace tessovar::platform
