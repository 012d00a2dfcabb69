#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/status/server_status.hpp"
#include "platform/udp.hpp"

namespace tessovar::core::testing {

// One datagram the peer sends back to whoever wrote to it.
struct PeerSend {
    std::string bytes;
    bool from_other_port = false;  // sent from a second socket on the same address
};

// What to send for the `index`-th datagram received (from 0).
using PeerScript =
    std::function<std::vector<PeerSend>(std::size_t index, std::string_view datagram)>;

// A stand-in game server: a UDP socket on 127.0.0.1 answering as its script says, on its own
// thread. The script runs on that thread, so it should only read what it captured.
class ScriptedPeer {
public:
    // Binds 127.0.0.1:`port`; 0 takes any free port.
    static std::expected<std::unique_ptr<ScriptedPeer>, std::error_code> start(
        PeerScript script, std::uint16_t port = 0);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:PORT".
    std::string address() const;

    // Ends the thread and gives every datagram the peer received, in order.
    std::vector<std::string> stop();

private:
    ScriptedPeer(PeerScript script, platform::UdpSocket socket, platform::UdpSocket other,
                 std::uint16_t port);
    void run();

    PeerScript script_;
    platform::UdpSocket socket_;
    platform::UdpSocket other_;
    std::uint16_t port_;
    std::atomic<bool> stopping_{false};
    std::vector<std::string> received_;  // written by the thread only until it is joined
    std::thread thread_;
};

// The reply a server would give to `request`: its nonce (0 if it is no request) and `content`.
std::string reply_to(std::string_view request, const status::ServerStatus& content);

}  // namespace tessovar::core::testing
