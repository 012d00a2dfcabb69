// The status exchange against a scripted UDP peer on loopback.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/status/address.hpp"
#include "core/status/datagram.hpp"
#include "core/status/query.hpp"
#include "core/tests/private_hosts.hpp"
#include "core/tests/status_peer.hpp"
#include "platform/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace tessovar::core::status {
namespace {

using testing::PeerScript;
using testing::PeerSend;
using testing::reply_to;
using testing::ScriptedPeer;

// Opaque fields hold small distinct values, so a round trip that drops or swaps any of them fails
// the equality checks.
ServerStatus sample() {
    ServerStatus status;
    status.name = "Сервер Пети";
    status.description = "Выживание, без гриферов";
    status.version_name = "1.4.2";
    status.protocol = 47;
    status.online = 3;
    status.max_players = 20;
    status.opaque = {.value_at_21 = 21,
                     .value_at_29 = 29,
                     .flags = {false, true, false, false, true},
                     .byte_at_36 = 36,
                     .byte_at_37 = 37,
                     .byte_at_38 = 38,
                     .value_at_39 = 39};
    return status;
}

PeerScript answer_every_request() {
    return [](std::size_t, std::string_view request) {
        return std::vector<PeerSend>{{reply_to(request, sample())}};
    };
}

// Throws rather than asserting because it returns a value; the test then fails on the uncaught
// exception.
std::unique_ptr<ScriptedPeer> start_peer(PeerScript script) {
    auto peer = ScriptedPeer::start(std::move(script));
    if (!peer) {
        throw std::runtime_error("cannot start the peer: " + peer.error().message());
    }
    return std::move(*peer);
}

// The status as the peer sent it, with the ping the query measured.
ServerStatus sample_with_ping(const ServerStatus& got) {
    // Ping depends on timing, so it is copied from the result and every other field is compared
    // exactly.
    ServerStatus expected = sample();
    expected.ping_ms = got.ping_ms;
    return expected;
}

// Every repetition of one query carries the same 384 bytes.
void expect_one_repeated_request(const std::vector<std::string>& received) {
    // The first datagram must be a well-formed request that re-encodes to the same bytes, and
    // every retry must repeat it, nonce included.
    ASSERT_FALSE(received.empty());
    auto nonce = decode_request(received.front());
    ASSERT_TRUE(nonce);
    EXPECT_EQ(received.front(), encode_request(*nonce));
    for (const std::string& request : received) {
        EXPECT_EQ(request, received.front());
    }
}

// The split uses the last colon, so "a:b:27000" keeps "a:b" as host; a trailing colon gives an
// empty port rather than 26666, and only an address with no colon takes the default.
TEST(StatusAddress, SplitsAtTheLastColonOrTakesTheDefaultPort) {
    struct Case {
        std::string trimmed;
        HostPort parts;
    };
    for (const Case& c :
         {Case{"play.example", {"play.example", "26666"}},
          Case{"play.example:27000", {"play.example", "27000"}},
          Case{"10.0.0.1:27000", {"10.0.0.1", "27000"}}, Case{"a:b:27000", {"a:b", "27000"}},
          Case{"play.example:", {"play.example", ""}}, Case{"", {"", "26666"}}}) {
        EXPECT_EQ(split_address(c.trimmed), c.parts) << c.trimmed;
    }
}

TEST(StatusQuery, AsksTheServerWhateverTheAddressForm) {
    // {} stands for the peer's port; white space around the address is trimmed.
    for (const char* form :
         {"127.0.0.1:{}", "localhost:{}", " \t127.0.0.1:{}\n", "\u3000localhost:{}\u00A0"}) {
        // A fresh peer per form; stop() runs before the assertions so the received list is in hand
        // however the query ends.
        auto peer = start_peer(answer_every_request());
        // The ideographic space and no-break space in the last form show that trimming goes beyond
        // ASCII white space.
        auto status = query_server_status(fmt::format(fmt::runtime(form), peer->port()));
        auto received = peer->stop();
        ASSERT_TRUE(status) << form << ": " << status.error().message();
        EXPECT_EQ(*status, sample_with_ping(*status)) << form;
        expect_one_repeated_request(received);
    }
}

TEST(StatusQuery, AddressWithoutPortIsAskedOnPort26666) {
    auto peer = ScriptedPeer::start(answer_every_request(), kDefaultPort);
    // The fixed port may be in use on the machine running the tests, so the test is skipped
    // instead of failing.
    if (!peer) {
        GTEST_SKIP() << "127.0.0.1:26666 is taken here (" << peer.error().message()
                     << "); the default port is still covered by the address tests";
    }
    auto status = query_server_status(" localhost ");
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(*status, sample_with_ping(*status));
}

TEST(StatusQuery, ResolverAndSendFailuresCarryTheSystemsText) {
    bool port_zero_sent = false;
    struct Case {
        std::string address;
        std::string starts_with;  // then the system's own error text
    };
    // The resolver's failures name the trimmed address, never with a port added.
    for (const Case& c : {
             Case{"", "адрес «»: "},
             Case{" \t ", "адрес «»: "},
             Case{"localhost:", "адрес «localhost:»: "},
             Case{" localhost:http ", "адрес «localhost:http»: "},
             Case{"localhost:65536", "адрес «localhost:65536»: "},
             Case{"localhost:-1", "адрес «localhost:-1»: "},
             Case{"127.0.0.1:0", "отправка: "},
         }) {
        auto status = query_server_status(c.address);
        ASSERT_FALSE(status) << c.address;
        // Where a datagram to port 0 goes out, nothing answers and the query times out instead;
        // the remaining cases still run and the skip comes after the loop.
        if (c.address == "127.0.0.1:0" && status.error().message().ends_with("не отвечает")) {
            // Wine 10 lets a datagram go to port 0, where Windows and Linux refuse it.
            port_zero_sent = true;
            continue;
        }
        EXPECT_TRUE(status.error().message().starts_with(c.starts_with))
            << status.error().message();
        // Strictly longer than the prefix, so some system text must follow it.
        EXPECT_GT(status.error().message().size(), c.starts_with.size())
            << status.error().message();
    }
    if (port_zero_sent) {
        GTEST_SKIP() << "this system sends a datagram to port 0 (Wine), so no send fails here";
    }
}

TEST(StatusQuery, HostKnownOnlyByIpv6IsNotFound) {
    auto ask = [] {
        auto status = query_server_status("ip6-localhost");
        return status ? std::string("answered") : status.error().message();
    };
    // Reads the system hosts file: if every address it lists for the name contains a colon, the
    // name is IPv6-only there and can be asked directly.
    auto addresses = testing::hosts_addresses(testing::system_hosts_text(), "ip6-localhost");
    bool ipv6_only = !addresses.empty() && std::ranges::all_of(addresses, [](const auto& a) {
        return a.find(':') != std::string::npos;
    });
    // Never let the name reach DNS: that would leave loopback and depend on the network.
    std::optional<std::string> message =
        ipv6_only ? ask() : testing::with_private_hosts("::1 ip6-localhost\n", ask);
    // No message means the private hosts entry could not be set up.
    if (!message) {
        GTEST_SKIP() << "the hosts file does not map ip6-localhost to IPv6 only, and private "
                        "mounts to give it such an entry need Linux and root";
    }
    // A name that resolves only to IPv6 addresses is reported as not found.
    EXPECT_EQ(*message, "адрес «ip6-localhost» не найден");
}

TEST(StatusQuery, UnacceptableRepliesAreIgnoredUntilTheWindowCloses) {
    auto peer = start_peer([](std::size_t, std::string_view request) {
        std::string good = reply_to(request, sample());
        std::string version_two = good;
        version_two[4] = 2;
        ServerStatus status = sample();
        // Five answers per request, each wrong in one way: from the second port, nonce plus one,
        // cut to 42 bytes, format 2, and one byte short.
        return std::vector<PeerSend>{
            {good, true},  // right content, wrong port
            {encode_reply(Reply{decode_request(request).value_or(0) + 1, status})},
            {good.substr(0, 42)},
            {version_two},
            {good.substr(0, good.size() - 1)},  // the description runs past the end
        };
    });
    const std::string address = "  " + peer->address() + " ";
    auto status = query_server_status(address);
    auto received = peer->stop();
    ASSERT_FALSE(status);
    // The timeout message quotes the address as given, surrounding spaces kept, unlike the
    // resolver messages.
    EXPECT_EQ(status.error().message(), address + " не отвечает");
    // Sent at once and then every 700 ms within 2.5 s.
    EXPECT_GE(received.size(), 2u);
    // Sends at 0, 700, 1400 and 2100 ms make four within 2.5 s; the lower bound asks only for the
    // first send and one retry.
    EXPECT_LE(received.size(), 4u);
    expect_one_repeated_request(received);
}

TEST(StatusQuery, ServerAnsweringOnlyTheSecondRequestIsReached) {
    auto peer = start_peer([](std::size_t index, std::string_view request) {
        return index == 0 ? std::vector<PeerSend>{}
                          : std::vector<PeerSend>{{reply_to(request, sample())}};
    });
    auto status = query_server_status(peer->address());
    auto received = peer->stop();
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(*status, sample_with_ping(*status));
    // The peer ignores the first request, so the reply answers the retry sent 700 ms later; a ping
    // of at least 700 shows it is measured from the first send.
    EXPECT_GE(status->ping_ms, 700u);
    EXPECT_GE(received.size(), 2u);
    expect_one_repeated_request(received);
}

}  // namespace
}  // namespace tessovar::core::status
