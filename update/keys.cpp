/*
 * Reads release public keys from text, one per line, and checks a manifest's detached libsodium
 * signature against them. Lines are split on `\n`, with an optional `\r` removed. A line carrying
 * the secret-key mark is refused, and text after `#` is dropped. Each remaining non-empty line
 * must decode from hex to exactly one key and be a curve point. A signature is accepted when any
 * one of the keys verifies it.
 */
#include "update/keys.hpp"

#include <sodium.h>

#include <memory>
#include <string>

#include "platform/unicode.hpp"
#include "update/curve_point.hpp"

namespace tessovar::update {

namespace {

// Returns -1 for anything that is not an ASCII hex digit.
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

}  // namespace

// Worked example: "0aFF" gives {10, 255}; "abc" (odd length) and "zz" give nothing; an empty text
// gives an empty vector.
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
    // `sodium_bin2hex` writes a closing NUL, so the buffer is one character longer and that
    // character is popped afterwards.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

bool is_curve_point(const PublicKey& key) {
    return decodes_to_curve_point(key);
}

std::expected<std::vector<PublicKey>, UpdateError> parse_release_keys(std::string_view text,
                                                                      std::string_view source) {
    using Fault = UpdateError::KeyFault;
    auto refused = [&](std::size_t number, Fault fault) {
        return std::unexpected(UpdateError::bad_key(std::string(source), number, fault));
    };
    std::vector<PublicKey> keys;
    std::size_t start = 0;
    for (std::size_t number = 1; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Checked on the whole trimmed line before the `#` cut, so a mark is caught even when a
        // comment follows it.
        if (unicode::trim(line).starts_with(kSecretKeyMark)) {
            return refused(number, Fault::SecretHalf);
        }
        line = line.substr(0, line.find('#'));
        line = unicode::trim(line);
        if (line.empty()) {
            continue;
        }
        auto bytes = decode_hex(line);
        PublicKey key{};
        // A wrong length counts as NotHex too, as does bad hex.
        if (!bytes || bytes->size() != key.size()) {
            return refused(number, Fault::NotHex);
        }
        std::copy(bytes->begin(), bytes->end(), key.begin());
        if (!is_curve_point(key)) {
            return refused(number, Fault::NotCurvePoint);
        }
        keys.push_back(key);
    }
    // Text with no key lines gives an empty list, not an error; verification then reports NoKeys.
    return keys;
}

std::expected<void, UpdateError> verify_manifest_signature(const std::vector<PublicKey>& keys,
                                                           std::string_view manifest,
                                                           std::string_view signature) {
    if (keys.empty()) {
        return std::unexpected(UpdateError::no_keys());
    }
    // The signature text is converted lossily and trimmed, so surrounding whitespace or a trailing
    // newline is accepted before the hex is decoded.
    std::string text = unicode::from_utf8_lossy(signature);
    auto bytes = decode_hex(unicode::trim(text));
    if (!bytes || bytes->size() != crypto_sign_BYTES) {
        return std::unexpected(UpdateError::bad_signature());
    }
    // A failure to set up libsodium is reported as a bad signature.
    if (sodium_init() < 0) {
        return std::unexpected(UpdateError::bad_signature());
    }
    // Keys are tried in list order, and the first one that verifies ends the search.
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
