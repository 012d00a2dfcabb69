#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/error.hpp"

namespace tessovar::update {

using PublicKey = std::array<unsigned char, 32>;

// The first line `tessovar-tool keygen` writes into a secret key file. Its seed is 64
// hexadecimal characters like a public key, and a curve point about half the time: a keys text
// that carries this mark is the secret half given in the public one's place, and is refused.
inline constexpr std::string_view kSecretKeyMark = "# TESSOVAR SECRET RELEASE KEY";

// Reads the release keys text: "#" starts a comment, every other non-empty line is one
// Ed25519 public key in 64 hexadecimal characters. An empty list is not an error here.
// `source` names the text in errors (a file as the user named it; empty for the built-in
// keys), which give the line's number and never its content.
[[nodiscard]] std::expected<std::vector<PublicKey>, UpdateError> parse_release_keys(
    std::string_view text, std::string_view source = {});

// Accepts the manifest bytes when one of the keys signed exactly them. The signature resource
// is 128 hexadecimal characters, white space around them allowed. Verification is strict:
// a non-canonical S, a small-order R or a small-order key never verify.
[[nodiscard]] std::expected<void, UpdateError> verify_manifest_signature(
    const std::vector<PublicKey>& keys, std::string_view manifest, std::string_view signature);

// Hexadecimal text (either letter case) to bytes; nothing for odd lengths or other characters.
std::optional<std::vector<unsigned char>> decode_hex(std::string_view text);

// Bytes to lower-case hexadecimal text, two characters a byte.
std::string to_hex(const unsigned char* bytes, std::size_t size);

// True when 32 bytes decode to a point on the Ed25519 curve.
bool is_curve_point(const PublicKey& key);

}  // namespace tessovar::update
