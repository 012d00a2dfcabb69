/*
 * Accepts clients on a kernel-chosen loopback port and gives each one its own relay thread. Each
 * relay opens a fresh connection to the server port. Client bytes wait in a queue with a due time
 * and go on once due, while server bytes return at once. One atomic stop flag, set by the
 * destructor, is polled at least every 50 ms by the accept loop and every relay. The accept thread
 * joins all relays before it ends.
 */
#include "bench/delay_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <list>
#include <string>

#include "bench/harness.hpp"
#include "tests/support/loopback.hpp"

namespace tessovar::bench {

namespace {

using Clock = std::chrono::steady_clock;

using testing::loopback;

// Loops because send may take only part of the buffer, retrying on EINTR. MSG_NOSIGNAL turns a
// closed peer into an error return instead of SIGPIPE. Any error or zero-byte send gives false.
bool send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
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

// One client's connection and the server connection made for it, until either side closes.
void relay(int client, int server_port, std::chrono::milliseconds delay,
           const std::atomic<bool>& stopping) {
    // If the server cannot be reached, the client is closed at once and no relay runs.
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(server_port);
    if (server < 0 ||
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0) {
            ::close(server);
        }
        return;
    }
    // Disabling Nagle on both sockets keeps small pieces from waiting for more data, which would
    // add time beyond the chosen delay.
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct Held {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Held> held;  // from the client, in order, each passed on when due
    std::string buffer(64 * 1024, '\0');
    bool client_open = true;
    while (!stopping.load()) {
        auto now = Clock::now();
        // Forwards every piece already due, oldest first. A failed send to the server stops
        // reading from the client and drops whatever is still held.
        while (!held.empty() && held.front().due <= now) {
            if (!send_all(server, held.front().bytes)) {
                client_open = false;
                held.clear();
                break;
            }
            held.pop_front();
        }
        // Ends only when the client has closed and nothing is held, so data read just before the
        // close still reaches the server after its delay.
        if (!client_open && held.empty()) {
            break;
        }
        // Waits 50 ms when idle, otherwise until the front piece is due. Rounding up means a piece
        // due in 2.3 ms waits 3 ms, so poll never wakes early.
        int wait_ms = 50;
        if (!held.empty()) {
            auto until = std::chrono::ceil<std::chrono::milliseconds>(held.front().due - now);
            wait_ms = static_cast<int>(std::max<long long>(0, until.count()));
        }
        // A negative descriptor makes poll skip that entry, so a closed client is no longer read
        // while server replies still flow back.
        pollfd fds[2] = {{client_open ? client : -1, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, wait_ms) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents != 0) {
            ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                // Due times come from a steady clock plus a constant delay, so they never decrease
                // and the queue stays in sending order.
                held.push_back(
                    {Clock::now() + delay, buffer.substr(0, static_cast<std::size_t>(n))});
            } else if (n == 0 || errno != EINTR) {
                client_open = false;
            }
        }
        if (fds[1].revents != 0) {
            ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                // Replies are not delayed. A failed send to the client, or the server closing,
                // ends the relay.
                if (!send_all(client, buffer.substr(0, static_cast<std::size_t>(n)))) {
                    break;
                }
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    ::close(server);
    ::close(client);
}

}  // namespace

// Binding to port 0 lets the kernel pick the port, which getsockname reads back. Any failed step
// closes the socket and throws BenchError.
DelayProxy::DelayProxy(int server_port, std::chrono::milliseconds delay)
    : server_port_(server_port), delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener_ >= 0) {
            ::close(listener_);
        }
        throw BenchError("delay proxy: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, so accept_loop sees port and listener already set.
    thread_ = std::thread([this] { accept_loop(); });
}

// The accept loop notices the flag within one 50 ms poll and joins every relay before returning.
// Only then is the listener closed.
DelayProxy::~DelayProxy() {
    stopping_.store(true);
    thread_.join();
    ::close(listener_);
}

void DelayProxy::accept_loop() {
    std::list<std::thread> relays;
    while (!stopping_.load()) {
        pollfd fd{listener_, POLLIN, 0};
        // Timeouts and poll errors both just loop back, so the stop flag is rechecked at least
        // every 50 ms.
        if (::poll(&fd, 1, 50) <= 0) {
            continue;
        }
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // Relay threads are kept until shutdown. std::cref passes the atomic flag by reference,
        // since an atomic cannot be copied into the thread.
        relays.emplace_back(relay, client, server_port_, delay_, std::cref(stopping_));
    }
    for (std::thread& thread : relays) {
        thread.join();
    }
}

}  // namespace tessovar::bench
