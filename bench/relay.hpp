#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tessovar::bench {

// What a relay does to the traffic it passes.
struct RelayOptions {
    // Every piece a client sends reaches the server this late, while the answers pass at once.
    // Each request therefore waits one `delay` before it is answered, and so does each flight
    // of a TLS handshake, as over a network whose round trip is `delay`.
    std::chrono::milliseconds delay{0};
    // Each client connection is closed once this many bytes from the server have reached it,
    // as a network that drops long connections would; 0 never closes one.
    std::uint64_t cut_after = 0;
};

// What a relay has passed so far; the difference of two shows what one client run cost.
struct RelayCounts {
    std::uint64_t connections = 0;       // accepted from clients
    std::uint64_t cuts = 0;              // closed after `cut_after` bytes
    std::uint64_t bytes_to_clients = 0;  // forwarded from the server, TLS and all

    RelayCounts operator-(const RelayCounts& earlier) const {
        return {connections - earlier.connections, cuts - earlier.cuts,
                bytes_to_clients - earlier.bytes_to_clients};
    }
};

// A TCP relay on 127.0.0.1 in front of a local server, passing both ways what it receives
// (TLS goes through untouched) with what `options` adds. It serves until destroyed, each
// connection on a thread of its own.
class Relay {
public:
    Relay(int server_port, RelayOptions options);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    int port() const { return port_; }
    RelayCounts counts() const;

    // Shared with the connections' threads, which outlive no relay.
    struct Counters {
        std::atomic<std::uint64_t> connections{0};
        std::atomic<std::uint64_t> cuts{0};
        std::atomic<std::uint64_t> bytes_to_clients{0};
    };

private:
    void accept_loop();

    int server_port_;
    RelayOptions options_;
    int listener_ = -1;
    int port_ = 0;
    Counters counters_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tessovar::bench
