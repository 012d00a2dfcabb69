// The release keys text and the manifest's signature text. The input is the keys text; and,
// split at its first NUL byte, a signature text and the manifest bytes it signs, checked
// against a key pair of this target's own.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/require.hpp"
#include "update/keys.hpp"

namespace tessovar::update {
namespace {

// Fixed, so that the seed corpus can carry signatures it made.
struct KeyPair {
    PublicKey public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};

    KeyPair() {
        fuzz::require(sodium_init() >= 0, "libsodium starts");
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        std::string_view word = "tessovar fuzz key";
        std::copy(word.begin(), word.end(), seed.begin());
        crypto_sign_seed_keypair(public_key.data(), secret.data(), seed.data());
    }
};

const KeyPair& key_pair() {
    static const KeyPair pair;
    return pair;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The longest run of hexadecimal characters in `text`.
std::size_t longest_hex_run(std::string_view text) {
    std::size_t longest = 0, run = 0;
    for (char c : text) {
        run = std::isxdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

void keys_text(std::string_view text) {
    auto keys = parse_release_keys(text);
    if (!keys) {
        // A refused line may be a secret key: the message names its number, never its text.
        fuzz::require(longest_hex_run(keys.error().message()) < 16,
                      "a refused keys line is shown in the message");
        return;
    }
    // The keys written back one a line read as the same list.
    std::string written;
    for (const PublicKey& key : *keys) {
        written += to_hex(key.data(), key.size()) + "\n";
    }
    auto again = parse_release_keys(written);
    fuzz::require(again && *again == *keys, "release keys do not read back as themselves");
}

void hex_text(std::string_view text) {
    auto bytes = decode_hex(text);
    if (bytes) {
        fuzz::require(to_hex(bytes->data(), bytes->size()) == lower(text),
                      "hexadecimal text does not encode back to itself");
    }
    // Every point libsodium calls valid is a curve point to the key reader too.
    if (text.size() >= 32) {
        PublicKey key{};
        std::copy_n(text.begin(), key.size(), key.begin());
        if (crypto_core_ed25519_is_valid_point(key.data()) == 1) {
            fuzz::require(is_curve_point(key), "a valid Ed25519 point is refused as a key");
        }
    }
}

void signature_text(std::string_view input) {
    std::size_t cut = input.find('\0');
    if (cut == std::string_view::npos) {
        return;
    }
    std::string_view signature = input.substr(0, cut);
    std::string_view manifest = input.substr(cut + 1);
    const KeyPair& pair = key_pair();
    auto verified = verify_manifest_signature({pair.public_key}, manifest, signature);
    if (!verified) {
        (void)verified.error().message();
        return;
    }
    // Ed25519 signs deterministically: whatever verifies must be the one signature of these
    // bytes, however its text is spelt.
    std::array<unsigned char, crypto_sign_BYTES> expected{};
    crypto_sign_detached(expected.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                         pair.secret.data());
    std::string hex = to_hex(expected.data(), expected.size());
    fuzz::require(lower(signature).find(hex) != std::string::npos,
                  "a signature verified that the key never made");
}

}  // namespace
}  // namespace tessovar::update

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    tessovar::update::keys_text(input);
    tessovar::update::hex_text(input);
    tessovar::update::signature_text(input);
    return 0;
}
