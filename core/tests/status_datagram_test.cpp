// The status request and reply, byte for byte.
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/status/datagram.hpp"

namespace tessovar::core::status {
namespace {

// Each int becomes one char, so values above 127 such as 0x88 still give that single byte.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) {
        out.push_back(static_cast<char>(value));
    }
    return out;
}

std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Every field holds distinct bytes, so a field written at the wrong offset or in the wrong byte
// order fails the layout test; the opaque names give offsets that sample_reply_bytes bears out: 4
// magic, 1 format, 8 nonce and 8 protocol bytes put value_at_21 at byte 21.
Reply sample_reply() {
    Reply reply;
    reply.nonce = 0x1122334455667788;
    reply.status.protocol = 47;
    reply.status.online = 3;
    reply.status.max_players = 20;
    reply.status.opaque = {.value_at_21 = 0x0102030405060708,
                           .value_at_29 = 0xA1B2,
                           .flags = {true, false, true, false, true},
                           .byte_at_36 = 0x24,
                           .byte_at_37 = 0x25,
                           .byte_at_38 = 0x26,
                           .value_at_39 = 0xDEADBEEF};
    reply.status.version_name = "1.4";
    reply.status.name = "Пе";
    reply.status.description = "d";
    return reply;
}

// sample_reply() as a server puts it on the wire.
std::string sample_reply_bytes() {
    // All integers are little-endian; the flags true, false, true, false, true set bits 0, 2 and
    // 4, giving 1 + 4 + 16 = 0x15; the fixed part ends after 43 bytes, then each text follows its
    // 16-bit length, 4 for "Пе" since each Cyrillic letter takes two UTF-8 bytes.
    return "TVr!" + bytes({1}) + bytes({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}) +
           bytes({47, 0, 0, 0, 0, 0, 0, 0}) +                         // protocol
           bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}) +  // opaque 64-bit value
           bytes({0xB2, 0xA1}) +                                      // opaque 16-bit value
           bytes({3, 0}) + bytes({20, 0}) +                           // online, max_players
           bytes({0x15}) + bytes({0x24, 0x25, 0x26}) + bytes({0xEF, 0xBE, 0xAD, 0xDE}) +
           bytes({3, 0}) + "1.4" + bytes({4, 0}) + "Пе" + bytes({1, 0}) + "d";
}

// Traced size: 4 magic bytes, the format byte 1 and 8 nonce bytes leave 371 zero bytes to reach
// the 384 of kRequestSize.
TEST(StatusDatagram, RequestIsMagicFormatNonceAndZeros) {
    std::string expected = "TVq?" + bytes({1}) +
                           bytes({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}) +
                           std::string(371, '\0');
    EXPECT_EQ(encode_request(0x0102030405060708), expected);
    EXPECT_EQ(expected.size(), kRequestSize);
    EXPECT_EQ(decode_request(expected), 0x0102030405060708u);
}

TEST(StatusDatagram, OnlyWellFormedRequestsAreRead) {
    std::string request = encode_request(9);
    std::string wrong_magic = request;
    wrong_magic[3] = '!';
    std::string version_two = request;
    version_two[4] = 2;
    // A request must be exactly kRequestSize bytes, so 383 and 385 both fail, and it must carry
    // the '?' magic and format 1; the empty string fails too.
    for (const std::string& datagram :
         {request.substr(0, 383), request + '\0', wrong_magic, version_two, std::string()}) {
        EXPECT_EQ(decode_request(datagram), std::nullopt) << datagram.size();
    }
}

TEST(StatusDatagram, ARequestWhosePaddingIsNotZeroIsIgnored) {
    // Whatever sends something else in the padding is not a launcher asking.
    for (std::size_t at : {std::size_t{13}, std::size_t{200}, kRequestSize - 1}) {
        // Offset 13 is the first padding byte, right after the nonce in bytes 5 to 12, and the
        // last offset is the final byte.
        std::string datagram = encode_request(9);
        datagram[at] = 1;
        EXPECT_EQ(decode_request(datagram), std::nullopt) << at;
    }
}

// Times before 1970 give 0 instead of wrapping; 1,700,000,000 s is 1.7e18 ns, which still fits in
// 64 bits.
TEST(StatusDatagram, NonceIsTheClockInNanosecondsSince1970) {
    using namespace std::chrono;
    const system_clock::time_point epoch{};
    struct Case {
        system_clock::time_point at;
        std::uint64_t nonce;
    };
    for (const Case& c :
         {Case{epoch, 0},
          Case{epoch + duration_cast<system_clock::duration>(seconds(1'700'000'000)),
               1'700'000'000'000'000'000u},
          Case{epoch - seconds(1), 0}}) {
        EXPECT_EQ(nonce_at(c.at), c.nonce);
    }
}

TEST(StatusDatagram, ReplyLayout) {
    EXPECT_EQ(encode_reply(sample_reply()), sample_reply_bytes());
    EXPECT_EQ(decode_reply(sample_reply_bytes()), sample_reply());

    // Bits 5 to 7 of the flag byte and bytes after the third text mean nothing.
    std::string noisy = sample_reply_bytes() + "trailing bytes";
    // Byte 35 is the flag byte: 0xF5 is 0x15 with bits 5 to 7 set, so the same five flags decode.
    noisy[35] = static_cast<char>(0xF5);
    EXPECT_EQ(decode_reply(noisy), sample_reply());
}

TEST(StatusDatagram, MalformedRepliesAreDropped) {
    const std::string good = sample_reply_bytes();
    auto changed = [&](std::size_t at, char value) {
        std::string out = good;
        out[at] = value;
        return out;
    };
    // The fixed fields with no text lengths after them; a reply needs all three length prefixes.
    std::string header = good.substr(0, kMinReplySize);
    struct Case {
        const char* what;
        std::string datagram;
    };
    // Each case breaks one rule: a request's '?' magic, a format other than 1, a cut inside the
    // fixed part, a length of 0xFFFF (65535) with three bytes after it, or two zero lengths
    // followed by one byte of the third.
    for (const Case& c : {
             Case{"empty", ""},
             Case{"three bytes", "TVr"},
             Case{"magic only", "TVr!"},
             Case{"a request's magic", changed(3, '?')},
             Case{"format version 2", changed(4, 2)},
             Case{"42 bytes", good.substr(0, 42)},
             Case{"header without texts", header},
             Case{"first text longer than the datagram", header + bytes({0xFF, 0xFF}) + "1.4"},
             Case{"third text running past the end", good.substr(0, good.size() - 1)},
             Case{"third length cut in half", header + bytes({0, 0, 0, 0, 1})},
         }) {
        EXPECT_EQ(decode_reply(c.datagram), std::nullopt) << c.what;
    }
}

// Limits traced from the cases, in UTF-8 bytes after the round trip: 64 for the name, 24 for the
// version, 200 for the description, never splitting a character; "a" plus 31 two-byte letters is
// 63 bytes, since a 32nd would make 65.
TEST(StatusDatagram, TextsAreDecodedLossilyAndCutAtACharacterBoundary) {
    const std::string ya = "я";  // two bytes
    // Stands in for each invalid byte, such as a lone 0xFF or a 0xC3 lead byte with nothing after
    // it.
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string ServerStatus::*field;
        std::string sent;
        std::string shown;
    };
    for (const Case& c : {
             Case{&ServerStatus::name, std::string(100, 'a'), std::string(64, 'a')},
             Case{&ServerStatus::name, "a" + repeat(ya, 49) + "b", "a" + repeat(ya, 31)},
             Case{&ServerStatus::name, repeat(ya, 32), repeat(ya, 32)},
             Case{&ServerStatus::name, repeat(ya, 33), repeat(ya, 32)},
             Case{&ServerStatus::name, "a" + std::string("\xFF") + "b", "a" + replacement + "b"},
             // The replacement takes three bytes of the limit, not the one it stands for.
             Case{&ServerStatus::name, std::string(61, 'a') + "\xFF",
                  std::string(61, 'a') + replacement},
             Case{&ServerStatus::name, std::string(62, 'a') + "\xFF", std::string(62, 'a')},
             Case{&ServerStatus::name, "", ""},
             Case{&ServerStatus::version_name, std::string(25, 'v'), std::string(24, 'v')},
             Case{&ServerStatus::version_name, std::string(23, 'v') + ya, std::string(23, 'v')},
             Case{&ServerStatus::description, std::string(201, 'd'), std::string(200, 'd')},
             Case{&ServerStatus::description, std::string(199, 'd') + ya, std::string(199, 'd')},
             Case{&ServerStatus::description, "\xC3", replacement},
         }) {
        Reply reply = sample_reply();
        // Only the field under test changes; the member pointer lets one loop cover all three
        // texts.
        reply.status.*c.field = c.sent;
        auto decoded = decode_reply(encode_reply(reply));
        ASSERT_TRUE(decoded) << c.sent;
        EXPECT_EQ(decoded->status.*c.field, c.shown) << c.sent;
    }
}

}  // namespace
}  // namespace tessovar::core::status
