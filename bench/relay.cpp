/*
 * Runs a loopback TCP relay in front of a local server, adding a delay to client traffic and an
 * optional cut. The constructor binds an ephemeral port and starts accept_loop on its own thread.
 * That loop starts one relay thread per accepted client. Each relay thread holds client bytes in a
 * queue until they are due and forwards server bytes at once. All threads share the Counters and
 * the stopping_ flag by reference. The destructor raises stopping_, then joins the accept thread,
 * which first joins every relay thread.
 */
#include "bench/relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <string_view>

#include "bench/harness.hpp"
#include "tests/support/loopback.hpp"

namespace tessovar::bench {

namespace {

using Clock = std::chrono::steady_clock;

using testing::loopback;

// Loops until every byte has gone out, because send may take only part of them. MSG_NOSIGNAL turns
// a closed peer into an error rather than a SIGPIPE. EINTR is retried, and any other failure or a
// zero return gives false.
bool send_all(int fd, std::string_view bytes) {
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

// One client's connection and the server connection made for it, until either side closes or
// the client has had its `cut_after` bytes.
void relay(int client, int server_port, RelayOptions options, Relay::Counters& counters,
           const std::atomic<bool>& stopping) {
    // When the server cannot be reached, the client is closed at once and sees its connection end
    // with no data.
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
    // Without Nagle, small pieces such as handshake flights leave at once, so the only added wait
    // is `delay`.
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct Held {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Held> held;  // from the client, in order, each passed on when due
    // One 64 KiB buffer serves both directions; each piece read from the client is copied out of
    // it before the next read.
    std::string buffer(64 * 1024, '\0');
    std::uint64_t to_client = 0;
    // Once false, the client is no longer read, but held pieces are still delivered to the server.
    bool client_open = true;
    while (!stopping.load()) {
        auto now = Clock::now();
        // A failed send to the server drops everything still held and stops reading from the
        // client.
        while (!held.empty() && held.front().due <= now) {
            if (!send_all(server, held.front().bytes)) {
                client_open = false;
                held.clear();
                break;
            }
            held.pop_front();
        }
        if (!client_open && held.empty()) {
            break;
        }
        // With nothing held, poll wakes every 50 ms so that stopping is noticed. Otherwise it
        // wakes when the first piece is due, rounded up so it never wakes early: due in 2.3 ms
        // gives 3, and an overdue piece gives 0.
        int wait_ms = 50;
        if (!held.empty()) {
            auto until = std::chrono::ceil<std::chrono::milliseconds>(held.front().due - now);
            wait_ms = static_cast<int>(std::max<long long>(0, until.count()));
        }
        // A negative descriptor makes poll skip that entry.
        pollfd fds[2] = {{client_open ? client : -1, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, wait_ms) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Any event counts, hang-ups and errors included; the recv that follows then returns 0 or
        // fails.
        if (fds[0].revents != 0) {
            ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                // Each piece gets its own due time, arrival plus delay, so pieces keep both their
                // order and their spacing.
                held.push_back(
                    {Clock::now() + options.delay, buffer.substr(0, static_cast<std::size_t>(n))});
            } else if (n == 0 || errno != EINTR) {
                client_open = false;
            }
        }
        if (fds[1].revents != 0) {
            // Never more than the cut leaves, so the client gets exactly `cut_after` bytes.
            std::size_t room = buffer.size();
            if (options.cut_after > 0) {
                // For example, with cut_after 1000 and 900 already forwarded, at most 100 bytes
                // are read. The loop ends as soon as the count reaches the cut, so this
                // subtraction stays positive.
                room = static_cast<std::size_t>(
                    std::min<std::uint64_t>(room, options.cut_after - to_client));
            }
            ssize_t n = ::recv(server, buffer.data(), room, 0);
            if (n > 0) {
                if (!send_all(client, {buffer.data(), static_cast<std::size_t>(n)})) {
                    break;
                }
                to_client += static_cast<std::uint64_t>(n);
                counters.bytes_to_clients.fetch_add(static_cast<std::uint64_t>(n));
                if (options.cut_after > 0 && to_client >= options.cut_after) {
                    counters.cuts.fetch_add(1);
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

// Binding port 0 lets the kernel pick a free port, which getsockname then reads back. Any failure
// closes the socket and throws.
Relay::Relay(int server_port, RelayOptions options) : server_port_(server_port), options_(options) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener_ >= 0) {
            ::close(listener_);
        }
        throw BenchError("relay: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, after port_ and listener_ are set, because accept_loop reads them.
    thread_ = std::thread([this] { accept_loop(); });
}

Relay::~Relay() {
    // Every loop checks this flag at least every 50 ms. It is raised before the joins so they end,
    // and the listener is closed only after its last poller has stopped.
    stopping_.store(true);
    thread_.join();
    ::close(listener_);
}

// Each counter is loaded on its own, so a read taken while traffic flows may mix moments.
RelayCounts Relay::counts() const {
    return {counters_.connections.load(), counters_.cuts.load(), counters_.bytes_to_clients.load()};
}

void Relay::accept_loop() {
    std::list<std::thread> relays;
    while (!stopping_.load()) {
        pollfd fd{listener_, POLLIN, 0};
        // Timeouts and poll errors just go round again to check stopping_.
        if (::poll(&fd, 1, 50) <= 0) {
            continue;
        }
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        counters_.connections.fetch_add(1);
        // Each thread copies the port and options but refers to counters_ and stopping_, which is
        // why all of them are joined before the Relay goes away. Finished threads stay in the list
        // until then.
        relays.emplace_back(relay, client, server_port_, options_, std::ref(counters_),
                            std::cref(stopping_));
    }
    for (std::thread& thread : relays) {
        thread.join();
    }
}

}  // namespace tessovar::bench
