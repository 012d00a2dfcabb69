#pragma once

#include <atomic>
#include <list>
#include <string>
#include <thread>

namespace tessovar::testing {

// A TCP relay on 127.0.0.1 in front of a local server that breaks the TLS handshake of the
// first connections: it takes what the client sends first (its hello) and then ends the
// connection, the way a server that restarts or a balancer that drains does. Later connections
// pass to the server untouched. It serves until destroyed, each connection on its own thread.
class HandshakeBreaker {
public:
    enum class How {
        Reset,  // an RST, as a peer that went away
        Close,  // an orderly close (FIN) from the peer
    };

    HandshakeBreaker(int server_port, int breaks, How how);
    ~HandshakeBreaker();
    HandshakeBreaker(const HandshakeBreaker&) = delete;
    HandshakeBreaker& operator=(const HandshakeBreaker&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:PORT"
    std::string base_url() const;
    // Connections broken so far.
    int broken() const { return broken_.load(); }

private:
    void accept_loop();

    int server_port_;
    int breaks_;
    How how_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<int> broken_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tessovar::testing
