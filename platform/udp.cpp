// What the UDP layer does the same way everywhere.
#include "platform/udp.hpp"

#include <fmt/format.h>

namespace tessovar::platform {

std::string endpoint_text(const Ipv4Endpoint& endpoint) {
    return fmt::format("{}.{}.{}.{}:{}", endpoint.address[0], endpoint.address[1],
                       endpoint.address[2], endpoint.address[3], endpoint.port);
}

bool detail::is_port_number(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Checked after every digit, so "70000" fails on its last digit and a long run of digits
        // stops before value can overflow; leading zeros pass, so "00080" is accepted as 80.
        if (value > 65535) {
            return false;
        }
    }
    return true;
}

}  // namespace tessovar::platform
