#include "update/keys.hpp"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <sodium.h>

#include <memory>
#include <string>

#include "platform/unicode.hpp"

namespace tessovar::update {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

using Bignum = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

Bignum bignum(BIGNUM* value) {
    return Bignum(value, &BN_free);
}

Bignum from_decimal(const char* text) {
    BIGNUM* value = nullptr;
    BN_dec2bn(&value, text);
    return bignum(value);
}

}  // namespace

std::optional<std::vector<unsigned char>> decode_hex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = hex_value(text[i]);
        int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

std::string to_hex(const unsigned char* bytes, std::size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

// RFC 8032 point decoding: y below p, and (y^2 - 1) / (d y^2 + 1) a square, with x = 0 only
// when the sign bit is clear. libsodium only offers checks that also refuse small-order
// points, which are the verifier's business, not the key reader's.
bool is_curve_point(const PublicKey& key) {
    std::array<unsigned char, 32> big_endian{};
    for (std::size_t i = 0; i < 32; ++i) {
        big_endian[i] = key[31 - i];
    }
    bool sign = (big_endian[0] & 0x80) != 0;
    big_endian[0] &= 0x7F;

    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
    Bignum p = from_decimal(
        "57896044618658097711785492504343953926634992332820282019728792003956564819949");
    Bignum d = from_decimal(
        "37095705934669439343138083508754565189542113879843219016388785533085940283555");
    Bignum y = bignum(BN_bin2bn(big_endian.data(), 32, nullptr));
    if (!ctx || !p || !d || !y || BN_cmp(y.get(), p.get()) >= 0) {
        return false;
    }
    Bignum y2 = bignum(BN_new()), u = bignum(BN_new()), v = bignum(BN_new()),
           v_inverse = bignum(BN_new()), x2 = bignum(BN_new());
    bool ok = BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get()) &&
              BN_mod_sub(u.get(), y2.get(), BN_value_one(), p.get(), ctx.get()) &&
              BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get()) &&
              BN_mod_add(v.get(), v.get(), BN_value_one(), p.get(), ctx.get()) &&
              BN_mod_inverse(v_inverse.get(), v.get(), p.get(), ctx.get()) != nullptr &&
              BN_mod_mul(x2.get(), u.get(), v_inverse.get(), p.get(), ctx.get());
    if (!ok) {
        return false;
    }
    if (BN_is_zero(x2.get())) {
        return !sign;
    }
    Bignum root = bignum(BN_mod_sqrt(nullptr, x2.get(), p.get(), ctx.get()));
    ERR_clear_error();  // "not a square" is an answer here, not a failure to keep around
    return root != nullptr;
}

std::expected<std::vector<PublicKey>, UpdateError> parse_release_keys(std::string_view text) {
    std::vector<PublicKey> keys;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        line = line.substr(0, line.find('#'));
        line = unicode::trim(line);
        if (line.empty()) {
            continue;
        }
        auto bytes = decode_hex(line);
        PublicKey key{};
        if (!bytes || bytes->size() != key.size()) {
            return std::unexpected(UpdateError::bad_key(std::string(line)));
        }
        std::copy(bytes->begin(), bytes->end(), key.begin());
        if (!is_curve_point(key)) {
            return std::unexpected(UpdateError::bad_key(std::string(line)));
        }
        keys.push_back(key);
    }
    return keys;
}

std::expected<void, UpdateError> verify_manifest_signature(const std::vector<PublicKey>& keys,
                                                           std::string_view manifest,
                                                           std::string_view signature) {
    if (keys.empty()) {
        return std::unexpected(UpdateError::no_keys());
    }
    std::string text = unicode::from_utf8_lossy(signature);
    auto bytes = decode_hex(unicode::trim(text));
    if (!bytes || bytes->size() != crypto_sign_BYTES) {
        return std::unexpected(UpdateError::bad_signature());
    }
    if (sodium_init() < 0) {
        return std::unexpected(UpdateError::bad_signature());
    }
    for (const PublicKey& key : keys) {
        int result = crypto_sign_verify_detached(
            bytes->data(), reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
            key.data());
        if (result == 0) {
            return {};
        }
    }
    return std::unexpected(UpdateError::bad_signature());
}

}  // namespace tessovar::update
