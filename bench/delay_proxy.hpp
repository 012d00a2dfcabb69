#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace tessovar::bench {

// A TCP relay on 127.0.0.1 in front of a local server: every piece a client sends reaches the
// server `delay` late, while the answers pass at once. Each request therefore waits one
// `delay` before it is answered, and so does each flight of a TLS handshake, as over a network
// whose round trip is `delay`. It serves until destroyed, each connection on a thread of its own.
class DelayProxy {
public:
    DelayProxy(int server_port, std::chrono::milliseconds delay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int port() const { return port_; }

private:
    void accept_loop();

    int server_port_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tessovar::bench
