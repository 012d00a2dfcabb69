// The friends' server status exchange: a datagram as it arrives, read as a reply (by the
// launcher) and as a request (by serve-status), and the server address text. A reply that was
// read must hold texts within their limits and be sent again as the same reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/status/address.hpp"
#include "core/status/datagram.hpp"
#include "fuzz/require.hpp"
#include "platform/unicode.hpp"

namespace tessovar::core::status {
namespace {

void reply(std::string_view datagram) {
    auto read = decode_reply(datagram);
    if (!read) {
        return;
    }
    const ServerStatus& status = read->status;
    fuzz::require(status.version_name.size() <= kVersionNameLimit &&
                      status.name.size() <= kNameLimit &&
                      status.description.size() <= kDescriptionLimit,
                  "a reply's text is longer than its limit");
    fuzz::require(unicode::is_valid_utf8(status.version_name) &&
                      unicode::is_valid_utf8(status.name) &&
                      unicode::is_valid_utf8(status.description),
                  "a reply's text is not valid UTF-8");
    fuzz::require(status.ping_ms == 0, "a reply carries a reply time");
    auto again = decode_reply(encode_reply(*read));
    fuzz::require(again && *again == *read, "a reply does not survive being sent again");
}

void request(std::string_view datagram) {
    auto nonce = decode_request(datagram);
    if (nonce) {
        fuzz::require(datagram.size() == kRequestSize, "a request of the wrong size is answered");
        // "TVq?", the format byte and the nonce; zeros after them.
        constexpr std::size_t kHeader = 4 + 1 + 8;
        fuzz::require(datagram.find_first_not_of('\0', kHeader) == std::string_view::npos,
                      "a request whose padding is not zero is answered");
        fuzz::require(decode_request(encode_request(*nonce)) == nonce,
                      "a request does not survive being sent again");
    }
}

void address(std::string_view text) {
    std::string_view trimmed = unicode::trim(text);
    HostPort parts = split_address(trimmed);
    if (trimmed.find(':') == std::string_view::npos) {
        fuzz::require(parts.host == trimmed && parts.port == "26666",
                      "an address without a port is not asked on the default port");
    } else {
        fuzz::require(parts.host + ":" + parts.port == trimmed,
                      "an address is split into other text");
    }
}

}  // namespace
}  // namespace tessovar::core::status

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view datagram(reinterpret_cast<const char*>(data), size);
    // What a socket can hand over: the receive buffer's size.
    if (datagram.size() > tessovar::core::status::kReceiveBufferSize) {
        return 0;
    }
    tessovar::core::status::reply(datagram);
    tessovar::core::status::request(datagram);
    tessovar::core::status::address(datagram);
    return 0;
}
