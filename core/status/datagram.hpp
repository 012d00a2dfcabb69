#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/status/server_status.hpp"

// The two datagrams of the status exchange, byte for byte. Integers are little-endian.
namespace tessovar::core::status {

// The request is far longer than the data it carries so that a server's reply, which is
// always shorter, can never amplify forged traffic.
inline constexpr std::size_t kRequestSize = 384;
inline constexpr std::size_t kMinReplySize = 43;
inline constexpr std::size_t kReceiveBufferSize = 1200;

// Byte limits of the reply's texts after decoding.
inline constexpr std::size_t kVersionNameLimit = 24;
inline constexpr std::size_t kNameLimit = 64;
inline constexpr std::size_t kDescriptionLimit = 200;

// The nonce of a request built at `now`: nanoseconds since 1970-01-01 UTC, 0 before that.
std::uint64_t nonce_at(std::chrono::system_clock::time_point now);

// "TVq?", format 1, the nonce, then zeros up to kRequestSize bytes.
std::string encode_request(std::uint64_t nonce);

// The nonce of a well-formed request (exactly kRequestSize bytes, "TVq?", format 1, zeros
// after the nonce); nothing for any other datagram.
std::optional<std::uint64_t> decode_request(std::string_view datagram);

// A reply's content. `status.ping_ms` is not part of the datagram.
struct Reply {
    std::uint64_t nonce = 0;
    ServerStatus status;

    bool operator==(const Reply&) const = default;
};

// The reply datagram with the texts exactly as given, each shorter than 64 KiB; keeping them
// within the limits is the sender's business.
std::string encode_reply(const Reply& reply);

// Reads a received datagram: "TVr!", format 1, at least kMinReplySize bytes, then three
// length-prefixed texts lying wholly inside it (bytes after them are ignored). Each text is
// decoded with U+FFFD for invalid UTF-8 and cut to its limit at a character boundary.
// Nothing when any of this fails. Whom the reply came from and its nonce are the exchange's
// to check.
std::optional<Reply> decode_reply(std::string_view datagram);

}  // namespace tessovar::core::status
