// UDP on loopback: a datagram there and back, and a receive that ends at its time-out.
#include <gtest/gtest.h>

#include <array>

#include "platform/udp.hpp"

namespace tessovar::platform {
namespace {

constexpr Ipv4Endpoint kLoopback{{127, 0, 0, 1}, 0};

TEST(Udp, ADatagramGoesThereAndBack) {
    auto server = UdpSocket::bind(kLoopback);
    auto client = UdpSocket::bind(kLoopback);
    ASSERT_TRUE(server && client);
    auto server_at = server->local_endpoint();
    auto client_at = client->local_endpoint();
    ASSERT_TRUE(server_at && client_at);
    EXPECT_NE(server_at->port, 0);
    ASSERT_TRUE(server->set_receive_timeout(std::chrono::seconds(30)));
    ASSERT_TRUE(client->send_to("ping", *server_at));
    std::array<char, 2> cut{};
    auto got = server->receive(cut);
    ASSERT_TRUE(got) << got.error().message();
    // The rest of a longer datagram is dropped.
    EXPECT_EQ(got->size, 2u);
    EXPECT_EQ(std::string_view(cut.data(), 2), "pi");
    EXPECT_EQ(got->from, *client_at);
}

TEST(Udp, AReceiveEndsAtItsTimeOut) {
    auto socket = UdpSocket::bind(kLoopback);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(socket->set_receive_timeout(std::chrono::milliseconds(50)));
    std::array<char, 16> buffer{};
    auto got = socket->receive(buffer);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error() == std::errc::timed_out ||
                got.error() == std::errc::resource_unavailable_try_again)
        << got.error().message();
}

}  // namespace
}  // namespace tessovar::platform
