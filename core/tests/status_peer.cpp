#include "core/tests/status_peer.hpp"

#include <array>
#include <chrono>

#include "core/status/datagram.hpp"

namespace tessovar::core::testing {

namespace {

constexpr platform::Ipv4Endpoint loopback(std::uint16_t port) {
    return {{127, 0, 0, 1}, port};
}

}  // namespace

std::expected<std::unique_ptr<ScriptedPeer>, std::error_code> ScriptedPeer::start(
    PeerScript script, std::uint16_t port) {
    auto socket = platform::UdpSocket::bind(loopback(port));
    if (!socket) {
        return std::unexpected(socket.error());
    }
    auto other = platform::UdpSocket::bind(loopback(0));
    if (!other) {
        return std::unexpected(other.error());
    }
    auto local = socket->local_endpoint();
    if (!local) {
        return std::unexpected(local.error());
    }
    // Wakes up now and then to notice stop().
    if (auto set = socket->set_receive_timeout(std::chrono::milliseconds(20)); !set) {
        return std::unexpected(set.error());
    }
    return std::unique_ptr<ScriptedPeer>(
        new ScriptedPeer(std::move(script), std::move(*socket), std::move(*other), local->port));
}

// thread_ is declared last, so the thread starts running run() only after the script, sockets and
// port are in place.
ScriptedPeer::ScriptedPeer(PeerScript script, platform::UdpSocket socket, platform::UdpSocket other,
                           std::uint16_t port)
    : script_(std::move(script)),
      socket_(std::move(socket)),
      other_(std::move(other)),
      port_(port),
      thread_([this] { run(); }) {}

ScriptedPeer::~ScriptedPeer() {
    stop();
}

std::string ScriptedPeer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// Joining before returning keeps received_ from being written while it is copied; a second call,
// as from the destructor, finds the thread already joined and returns the same list.
std::vector<std::string> ScriptedPeer::stop() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    return received_;
}

void ScriptedPeer::run() {
    std::array<char, 2048> buffer{};
    while (!stopping_) {
        auto datagram = socket_.receive(buffer);
        // A failed receive, such as the 20 ms timeout, only leads back to checking stopping_.
        if (!datagram) {
            continue;
        }
        std::string_view bytes(buffer.data(), datagram->size);
        received_.emplace_back(bytes);
        // The index is the datagram's place counted from 0; send errors are ignored so the peer
        // keeps running.
        for (const PeerSend& send : script_(received_.size() - 1, bytes)) {
            platform::UdpSocket& from = send.from_other_port ? other_ : socket_;
            (void)from.send_to(send.bytes, datagram->from);
        }
    }
}

std::string reply_to(std::string_view request, const status::ServerStatus& content) {
    return status::encode_reply(
        status::Reply{status::decode_request(request).value_or(0), content});
}

}  // namespace tessovar::core::testing
