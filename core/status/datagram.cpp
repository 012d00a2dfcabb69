#include "core/status/datagram.hpp"

#include <cassert>
#include <limits>

#include "platform/unicode.hpp"

namespace tessovar::core::status {
namespace {

constexpr std::string_view kRequestMagic = "TVq?";
constexpr std::string_view kReplyMagic = "TVr!";
constexpr std::uint8_t kFormat = 1;
// Magic, format and nonce; zeros follow.
constexpr std::size_t kRequestHeaderSize = 13;

template <typename T>
void put(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i))));
    }
}

// The caller has checked that the bytes are there.
template <typename T>
T get(std::string_view bytes, std::size_t at) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |=
            static_cast<T>(static_cast<T>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i));
    }
    return value;
}

void put_text(std::string& out, std::string_view text) {
    assert(text.size() <= std::numeric_limits<std::uint16_t>::max());
    put(out, static_cast<std::uint16_t>(text.size()));
    out.append(text);
}

// Reads one length-prefixed text at `*at`, moving past it; nothing when it runs past the end.
std::optional<std::string_view> take_text(std::string_view bytes, std::size_t* at) {
    if (bytes.size() - *at < 2) {
        return std::nullopt;
    }
    std::size_t length = get<std::uint16_t>(bytes, *at);
    *at += 2;
    if (bytes.size() - *at < length) {
        return std::nullopt;
    }
    std::string_view text = bytes.substr(*at, length);
    *at += length;
    return text;
}

// The limit counts the decoded bytes: a U+FFFD that replaced one bad byte takes three.
std::string decode_text(std::string_view raw, std::size_t limit) {
    std::string text = unicode::from_utf8_lossy(raw);
    text.resize(unicode::truncate_to_boundary(text, limit).size());
    return text;
}

}  // namespace

std::uint64_t nonce_at(std::chrono::system_clock::time_point now) {
    auto since_1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
    return since_1970.count() < 0 ? 0 : static_cast<std::uint64_t>(since_1970.count());
}

std::string encode_request(std::uint64_t nonce) {
    std::string out(kRequestMagic);
    put(out, kFormat);
    put(out, nonce);
    out.resize(kRequestSize, '\0');
    return out;
}

std::optional<std::uint64_t> decode_request(std::string_view datagram) {
    if (datagram.size() != kRequestSize || !datagram.starts_with(kRequestMagic) ||
        static_cast<std::uint8_t>(datagram[4]) != kFormat) {
        return std::nullopt;
    }
    // The padding is part of the format: a datagram with anything else there is not a request.
    std::string_view padding = datagram.substr(kRequestHeaderSize);
    if (padding.find_first_not_of('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return get<std::uint64_t>(datagram, 5);
}

std::string encode_reply(const Reply& reply) {
    const ServerStatus& status = reply.status;
    const OpaqueFields& opaque = status.opaque;
    std::string out(kReplyMagic);
    put(out, kFormat);
    put(out, reply.nonce);
    put(out, status.protocol);
    put(out, opaque.value_at_21);
    put(out, opaque.value_at_29);
    put(out, status.online);
    put(out, status.max_players);
    std::uint8_t flags = 0;
    for (std::size_t bit = 0; bit < opaque.flags.size(); ++bit) {
        flags |= static_cast<std::uint8_t>(opaque.flags[bit] ? 1u << bit : 0u);
    }
    put(out, flags);
    put(out, opaque.byte_at_36);
    put(out, opaque.byte_at_37);
    put(out, opaque.byte_at_38);
    put(out, opaque.value_at_39);
    assert(out.size() == kMinReplySize);
    put_text(out, status.version_name);
    put_text(out, status.name);
    put_text(out, status.description);
    return out;
}

std::optional<Reply> decode_reply(std::string_view datagram) {
    if (!datagram.starts_with(kReplyMagic)) {
        return std::nullopt;
    }
    if (datagram.size() < 5 || static_cast<std::uint8_t>(datagram[4]) != kFormat) {
        return std::nullopt;
    }
    if (datagram.size() < kMinReplySize) {
        return std::nullopt;
    }
    std::size_t at = kMinReplySize;
    auto version_name = take_text(datagram, &at);
    auto name = version_name ? take_text(datagram, &at) : std::nullopt;
    auto description = name ? take_text(datagram, &at) : std::nullopt;
    if (!description) {
        return std::nullopt;
    }

    Reply reply;
    reply.nonce = get<std::uint64_t>(datagram, 5);
    ServerStatus& status = reply.status;
    status.version_name = decode_text(*version_name, kVersionNameLimit);
    status.name = decode_text(*name, kNameLimit);
    status.description = decode_text(*description, kDescriptionLimit);
    status.protocol = get<std::uint64_t>(datagram, 13);
    status.opaque.value_at_21 = get<std::uint64_t>(datagram, 21);
    status.opaque.value_at_29 = get<std::uint16_t>(datagram, 29);
    status.online = get<std::uint16_t>(datagram, 31);
    status.max_players = get<std::uint16_t>(datagram, 33);
    auto flags = static_cast<std::uint8_t>(datagram[35]);
    for (std::size_t bit = 0; bit < status.opaque.flags.size(); ++bit) {
        status.opaque.flags[bit] = ((flags >> bit) & 1u) != 0;
    }
    status.opaque.byte_at_36 = static_cast<std::uint8_t>(datagram[36]);
    status.opaque.byte_at_37 = static_cast<std::uint8_t>(datagram[37]);
    status.opaque.byte_at_38 = static_cast<std::uint8_t>(datagram[38]);
    status.opaque.value_at_39 = get<std::uint32_t>(datagram, 39);
    return reply;
}

}  // namespace tessovar::core::status
