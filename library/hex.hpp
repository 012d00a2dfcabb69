#pragma once

#include <cstddef>
#include <string>

namespace tessovar::library {

// Bytes as lowercase hexadecimal text, two characters each, high nibble first.
inline std::string to_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace tessovar::library
