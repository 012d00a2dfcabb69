// Point decoding on edwards25519 with portable arithmetic modulo p = 2^255 - 19: eight 32-bit
// limbs, least significant first, and 64-bit products. Speed does not matter here (a key is
// read a few times per run); what matters is that it needs no big-number library.
#include "update/curve_point.hpp"

#include <cstdint>

namespace tessovar::update {

namespace {

using Field = std::array<std::uint32_t, 8>;

constexpr Field kP = {0xffffffed, 0xffffffff, 0xffffffff, 0xffffffff,
                      0xffffffff, 0xffffffff, 0xffffffff, 0x7fffffff};
constexpr Field kD = {0x135978a3, 0x75eb4dca, 0x4141d8ab, 0x00700a4d,
                      0x7779e898, 0x8cc74079, 0x2b6ffe73, 0x52036cee};
constexpr Field kOne = {1, 0, 0, 0, 0, 0, 0, 0};
constexpr Field kPMinusTwo = {0xffffffeb, 0xffffffff, 0xffffffff, 0xffffffff,
                              0xffffffff, 0xffffffff, 0xffffffff, 0x7fffffff};
constexpr Field kHalfPMinusOne = {0xfffffff6, 0xffffffff, 0xffffffff, 0xffffffff,
                                  0xffffffff, 0xffffffff, 0xffffffff, 0x3fffffff};

bool at_least_p(const Field& a) {
    for (int i = 7; i >= 0; --i) {
        if (a[i] != kP[i]) {
            return a[i] > kP[i];
        }
    }
    return true;
}

// a - b over 256 bits; the borrow out.
std::uint32_t subtract(Field& a, const Field& b) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t difference = std::uint64_t{a[i]} - b[i] - borrow;
        a[i] = static_cast<std::uint32_t>(difference);
        borrow = (difference >> 63) & 1;
    }
    return static_cast<std::uint32_t>(borrow);
}

// a + b over 256 bits; the carry out.
std::uint32_t add_to(Field& a, const Field& b) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t sum = std::uint64_t{a[i]} + b[i] + carry;
        a[i] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
    }
    return static_cast<std::uint32_t>(carry);
}

// Brings a value below 2^256 under p.
void settle(Field& a) {
    while (at_least_p(a)) {
        subtract(a, kP);
    }
}

// Adds `carry` times 2^256, which is 38 times `carry` modulo p.
void fold(Field& a, std::uint64_t carry) {
    while (carry != 0) {
        std::uint64_t sum = std::uint64_t{a[0]} + 38 * carry;
        a[0] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
        for (std::size_t i = 1; i < 8 && carry != 0; ++i) {
            sum = std::uint64_t{a[i]} + carry;
            a[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }
}

Field add(Field a, const Field& b) {
    fold(a, add_to(a, b));
    settle(a);
    return a;
}

Field sub(Field a, const Field& b) {
    if (subtract(a, b) != 0) {
        add_to(a, kP);  // wraps back into range; its carry is the borrow's end
    }
    return a;
}

Field mul(const Field& a, const Field& b) {
    std::array<std::uint32_t, 16> wide{};
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < 8; ++j) {
            std::uint64_t cell = wide[i + j] + std::uint64_t{a[i]} * b[j] + carry;
            wide[i + j] = static_cast<std::uint32_t>(cell);
            carry = cell >> 32;
        }
        wide[i + 8] = static_cast<std::uint32_t>(carry);
    }
    // The high half is worth 38 times as much modulo p.
    Field out{};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        std::uint64_t cell = std::uint64_t{wide[i]} + 38 * std::uint64_t{wide[i + 8]} + carry;
        out[i] = static_cast<std::uint32_t>(cell);
        carry = cell >> 32;
    }
    fold(out, carry);
    settle(out);
    return out;
}

Field power(const Field& base, const Field& exponent) {
    Field result = kOne;
    for (int bit = 255; bit >= 0; --bit) {
        result = mul(result, result);
        if ((exponent[static_cast<std::size_t>(bit / 32)] >> (bit % 32)) & 1) {
            result = mul(result, base);
        }
    }
    return result;
}

}  // namespace

// RFC 8032 point decoding: y below p, and x^2 = (y^2 - 1) / (d y^2 + 1) a square modulo p
// (Euler's criterion), with x = 0 only when the sign bit is clear.
bool decodes_to_curve_point(const std::array<unsigned char, 32>& encoded) {
    Field y{};
    for (std::size_t i = 0; i < 32; ++i) {
        y[i / 4] |= std::uint32_t{encoded[i]} << (8 * (i % 4));
    }
    bool sign = (y[7] >> 31) != 0;
    y[7] &= 0x7fffffff;
    if (at_least_p(y)) {
        return false;
    }
    Field y2 = mul(y, y);
    Field u = sub(y2, kOne);
    Field v = add(mul(kD, y2), kOne);
    Field x2 = mul(u, power(v, kPMinusTwo));
    if (x2 == Field{}) {
        return !sign;
    }
    return power(x2, kHalfPMinusOne) == kOne;
}

}  // namespace tessovar::update
