#include "tests/support/handshake_breaker.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/loopback.hpp"

namespace tessovar::testing {

namespace {

bool send_all(int fd, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would
        // end the test. Partial sends loop; an error or a zero-byte send gives false.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Waits up to `wait_ms` for the client's first bytes and reads what has come.
void take_hello(int client, int wait_ms) {
    pollfd fd{client, POLLIN, 0};
    // Only one recv is made, so a hello split over several segments may be only partly read.
    // Nothing is read if nothing arrives within `wait_ms`.
    if (::poll(&fd, 1, wait_ms) > 0) {
        char buffer[16384];
        (void)::recv(client, buffer, sizeof buffer, 0);
    }
}

void end_connection(int client, HandshakeBreaker::How how) {
    take_hello(client, 5000);
    if (how == HandshakeBreaker::How::Reset) {
        // Lingering on with a zero timeout makes close discard unsent data and send an RST.
        linger hard{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    } else {
        // A close with unread bytes would go out as a reset: the rest of the hello is read
        // until the client gives up on its side.
        ::shutdown(client, SHUT_WR);
        char buffer[16384];
        pollfd fd{client, POLLIN, 0};
        // This loop drains until the client closes (recv returns 0), an error occurs, or 2 s pass
        // with nothing to read.
        while (::poll(&fd, 1, 2000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
    }
    ::close(client);
}

// Passes bytes both ways until either side closes or the breaker stops.
void pass(int client, int server_port, const std::atomic<bool>& stopping) {
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(server_port);
    // A new server connection is made for each client. If it fails, the client is simply closed,
    // so the client sees the connection end.
    if (server < 0 ||
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0) {
            ::close(server);
        }
        return;
    }
    std::string buffer(64 * 1024, '\0');
    while (!stopping.load()) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        // The 50 ms timeout lets the loop see `stopping` soon after it is set.
        int ready = ::poll(fds, 2, 50);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        bool open = true;
        // Side 0 is the client and side 1 the server, so fds[1 - side] is the other end. A close
        // or error on either side (recv returning 0 or less, or a failed send) ends the relay for
        // both.
        for (int side = 0; side < 2 && open && ready > 0; ++side) {
            if (fds[side].revents == 0) {
                continue;
            }
            ssize_t n = ::recv(fds[side].fd, buffer.data(), buffer.size(), 0);
            open =
                n > 0 && send_all(fds[1 - side].fd, {buffer.data(), static_cast<std::size_t>(n)});
        }
        if (!open) {
            break;
        }
    }
    ::close(server);
    ::close(client);
}

}  // namespace

HandshakeBreaker::HandshakeBreaker(int server_port, int breaks, How how)
    : server_port_(server_port), breaks_(breaks), how_(how) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back into `address`.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener_ >= 0) {
            ::close(listener_);
        }
        throw std::runtime_error("handshake breaker: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread captures `this`, so the object must stay in place; copying is deleted, and with a
    // user-declared destructor no move is generated either.
    thread_ = std::thread([this] { accept_loop(); });
}

HandshakeBreaker::~HandshakeBreaker() {
    // The listener is closed only after the accept thread has joined, so that thread never polls a
    // closed descriptor.
    stopping_.store(true);
    thread_.join();
    ::close(listener_);
}

std::string HandshakeBreaker::base_url() const {
    return "https://127.0.0.1:" + std::to_string(port_);
}

void HandshakeBreaker::accept_loop() {
    std::list<std::thread> connections;
    while (!stopping_.load()) {
        pollfd fd{listener_, POLLIN, 0};
        if (::poll(&fd, 1, 50) <= 0) {
            continue;
        }
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // fetch_add returns the earlier count. With breaks 2, connections 0 and 1 are broken and
        // connection 2 onward is relayed; a breaks of 0 or less relays every connection.
        if (accepted_.fetch_add(1) < breaks_) {
            connections.emplace_back([this, client] {
                end_connection(client, how_);
                // broken_ is raised only after the socket is closed, so broken() counts
                // connections that have fully ended.
                broken_.fetch_add(1);
            });
        } else {
            connections.emplace_back(pass, client, server_port_, std::cref(stopping_));
        }
    }
    // Connection threads are joined only here, after stopping; pass threads notice `stopping`
    // within 50 ms, while end_connection threads finish within their poll timeouts.
    for (std::thread& thread : connections) {
        thread.join();
    }
}

}  // namespace tessovar::testing
