#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "update/builtin_keys.hpp"
#include "update/keys.hpp"

namespace tessovar::update {

namespace testing {
// update/release_keys.txt, embedded for the tests.
std::string_view shipped_release_keys();
}  // namespace testing

namespace {

// A key pair made for the test, with helpers to sign and to forge.
struct TestKey {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];

    TestKey() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(public_key, secret_key);
    }
    PublicKey key() const {
        PublicKey out{};
        std::copy(std::begin(public_key), std::end(public_key), out.begin());
        return out;
    }
    std::string hex() const { return to_hex(public_key, sizeof public_key); }
    std::string sign_raw(std::string_view message) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secret_key);
        return signature;
    }
    std::string sign(std::string_view message) const {
        std::string raw = sign_raw(message);
        return to_hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    }
};

const std::string kIdentity = "01" + std::string(62, '0');   // the neutral point: order 1
const std::string kNotAPoint = "02" + std::string(62, '0');  // y = 2 has no x on the curve

TEST(ReleaseKeys, ReadsKeysAndSkipsComments) {
    TestKey a, b;
    std::string text =
        "# comment\n\n   \r\n" + a.hex() + "   # the first key\r\n\t" + b.hex() + "\n# trailing\n";
    auto keys = parse_release_keys(text);
    ASSERT_TRUE(keys) << keys.error().message();
    EXPECT_EQ(*keys, (std::vector<PublicKey>{a.key(), b.key()}));

    auto upper = a.hex();
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(c));
    }
    EXPECT_EQ(parse_release_keys(upper).value(), std::vector<PublicKey>{a.key()});
    EXPECT_EQ(parse_release_keys("# only\n\n# comments\n").value(), std::vector<PublicKey>{});
    EXPECT_EQ(parse_release_keys(kIdentity).value().size(), 1u) << "a point, if a weak one";
}

// A refused line is named by its number and never shown: it may be a secret key given in the
// public one's place. 64 hexadecimal characters that are no curve point say so.
TEST(ReleaseKeys, RefusesLinesThatAreNotKeysWithoutShowingThem) {
    TestKey a;
    const std::string not_hex = ", строка 2: ключ не из 64 шестнадцатеричных знаков";
    const std::string not_point =
        ", строка 2: 64 шестнадцатеричных знака, но это не открытый ключ Ed25519 (не точка "
        "кривой)";
    struct Case {
        std::string line;
        std::string message;  // after the text's name
    };
    const Case cases[] = {
        {a.hex().substr(0, 62), not_hex},
        {a.hex() + "00", not_hex},
        {std::string(64, 'z'), not_hex},
        {std::string(63, '0') + "\u00e9", not_hex},
        {kNotAPoint, not_point},
        {"ff" + std::string(62, 'f'), not_point},  // y above the field prime
    };
    for (const Case& c : cases) {
        const std::string text = "# keys\n  " + c.line + "  # comment\n";
        auto keys = parse_release_keys(text, "keys.txt");
        ASSERT_FALSE(keys) << c.line;
        EXPECT_EQ(keys.error().message(), "keys.txt" + c.message);
        EXPECT_EQ(parse_release_keys(text).error().message(), "вшитые ключи выпусков" + c.message);
    }
}

// Secret seeds are random bytes: about half of them are curve points too. Whichever they are,
// an error never quotes them.
TEST(ReleaseKeys, NeverQuotesASeedItRefuses) {
    ASSERT_GE(sodium_init(), 0);
    for (int i = 0; i < 64; ++i) {
        PublicKey seed{};
        randombytes_buf(seed.data(), seed.size());
        std::string line = to_hex(seed.data(), seed.size());
        std::string text = line + "\n" + line.substr(1) + "\n";
        auto keys = parse_release_keys(text, "release.secret");
        ASSERT_FALSE(keys);
        std::string message = keys.error().message();
        EXPECT_EQ(message.find(line.substr(1, 16)), std::string::npos) << message;
        EXPECT_TRUE(message.starts_with("release.secret, строка")) << message;
    }
}

// keygen marks a secret file on its first line: such a file given as keys is refused as the
// secret half, whatever its seed, and the mark counts on any line of a keys text.
TEST(ReleaseKeys, RefusesTheMarkedSecretHalf) {
    TestKey a;
    const std::string refused =
        "release.secret: это секретная половина ключа выпусков, а нужны открытые ключи (строки, "
        "которые печатает keygen)";
    const std::string mark(kSecretKeyMark);
    for (const std::string& text :
         {mark + ": не публикуйте\n" + a.hex() + "\n", mark + "\r\n" + kNotAPoint + "\n",
          a.hex() + "\n  " + mark + "\n" + a.hex() + "\n"}) {
        auto keys = parse_release_keys(text, "release.secret");
        ASSERT_FALSE(keys) << text;
        EXPECT_EQ(keys.error().message(), refused);
    }
    // Another comment that only speaks of secrets is a comment.
    EXPECT_TRUE(parse_release_keys("# the secret half stays with the maker\n" + a.hex()));
}

// The keys this build trusts and the keys text the project ships (which the dev build does not
// compile in) both read.
TEST(ReleaseKeys, TheBuiltInAndTheShippedKeysRead) {
    auto built_in = parse_release_keys(builtin_release_keys());
    ASSERT_TRUE(built_in) << built_in.error().message();
    EXPECT_FALSE(built_in->empty());
    auto shipped = parse_release_keys(testing::shipped_release_keys());
    ASSERT_TRUE(shipped) << shipped.error().message();
    EXPECT_EQ(shipped->size(), 1u);
}

// The point check against libsodium's own, where libsodium has one: every point of the main
// group is a curve point, and so are the small-order ones libsodium refuses; random bytes are
// points about half the time, and never when libsodium finds no point at all.
TEST(ReleaseKeys, ThePointCheckAgreesWithLibsodium) {
    ASSERT_GE(sodium_init(), 0);
    int points = 0;
    for (int i = 0; i < 1000; ++i) {
        PublicKey key{};
        if (i % 2 == 0) {
            unsigned char secret[crypto_sign_SECRETKEYBYTES];
            crypto_sign_keypair(key.data(), secret);
            EXPECT_TRUE(is_curve_point(key)) << to_hex(key.data(), key.size());
            continue;
        }
        randombytes_buf(key.data(), key.size());
        bool ours = is_curve_point(key);
        points += ours ? 1 : 0;
        if (crypto_core_ed25519_is_valid_point(key.data()) == 1) {
            EXPECT_TRUE(ours) << to_hex(key.data(), key.size());
        }
    }
    EXPECT_GT(points, 200);
    EXPECT_LT(points, 300);
    EXPECT_TRUE(is_curve_point(PublicKey{1}));  // the neutral point, of order 1
}

TEST(ManifestSignature, AcceptsTheRightKeyInAnyLetterCaseWithSpaces) {
    TestKey signer, other;
    const std::string manifest = "{\"app\": \"tessovar\"}";
    std::string signature = signer.sign(manifest);
    std::string upper = signature;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(c));
    }
    for (const std::string& text : {signature, signature + "\n", " \r\n" + upper + "\n"}) {
        EXPECT_TRUE(verify_manifest_signature({other.key(), signer.key()}, manifest, text));
    }
}

TEST(ManifestSignature, RefusesWhatItShould) {
    TestKey signer, stranger;
    const std::string manifest = "{\"app\": \"tessovar\"}";
    const std::string good = signer.sign(manifest);
    auto refused = [&](const std::vector<PublicKey>& keys, std::string_view bytes,
                       const std::string& signature) {
        auto result = verify_manifest_signature(keys, bytes, signature);
        return !result && result.error() == UpdateError::bad_signature();
    };
    EXPECT_TRUE(refused({stranger.key()}, manifest, good));
    EXPECT_TRUE(refused({signer.key()}, manifest + " ", good));
    EXPECT_TRUE(refused({signer.key()}, manifest, good.substr(2)));
    EXPECT_TRUE(refused({signer.key()}, manifest, good + "00"));
    EXPECT_TRUE(refused({signer.key()}, manifest, ""));
    EXPECT_TRUE(refused({signer.key()}, manifest, std::string(128, 'x')));
    EXPECT_EQ(verify_manifest_signature({}, manifest, good).error(), UpdateError::no_keys());
}

// S + L verifies in a lenient verifier, which reduces S first; a strict one refuses it.
TEST(ManifestSignature, RefusesANonCanonicalScalar) {
    TestKey signer;
    const std::string manifest = "manifest";
    std::string raw = signer.sign_raw(manifest);
    static const unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                             0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        unsigned sum = static_cast<unsigned char>(raw[32 + i]) + kOrder[i] + carry;
        raw[32 + i] = static_cast<char>(sum & 0xFF);
        carry = sum >> 8;
    }
    ASSERT_EQ(carry, 0u);
    auto hex = to_hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    EXPECT_EQ(verify_manifest_signature({signer.key()}, manifest, hex).error(),
              UpdateError::bad_signature());
}

// R = the neutral point and S = h·a satisfy [S]B = R + [h]A for the real key: a verifier that
// does not look at R's order would accept this forgery-shaped signature.
TEST(ManifestSignature, RefusesASmallOrderR) {
    TestKey signer;
    const std::string manifest = "manifest";
    unsigned char r[32] = {1};
    unsigned char digest[64];
    crypto_hash_sha512_state context;
    crypto_hash_sha512_init(&context);
    crypto_hash_sha512_update(&context, r, 32);
    crypto_hash_sha512_update(&context, signer.public_key, 32);
    crypto_hash_sha512_update(&context, reinterpret_cast<const unsigned char*>(manifest.data()),
                              manifest.size());
    crypto_hash_sha512_final(&context, digest);
    unsigned char h[32], a[32], s[32], seed_hash[64];
    crypto_core_ed25519_scalar_reduce(h, digest);
    crypto_hash_sha512(seed_hash, signer.secret_key, 32);
    seed_hash[0] &= 248;
    seed_hash[31] &= 127;
    seed_hash[31] |= 64;
    unsigned char wide[64] = {};
    std::copy(seed_hash, seed_hash + 32, wide);
    crypto_core_ed25519_scalar_reduce(a, wide);
    crypto_core_ed25519_scalar_mul(s, h, a);
    // The plain equation holds: only R's order gives the forgery away.
    unsigned char s_b[32], h_a[32];
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(s_b, s), 0);
    ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(h_a, h, signer.public_key), 0);
    ASSERT_EQ(std::string(s_b, s_b + 32), std::string(h_a, h_a + 32));
    std::string hex = to_hex(r, 32) + to_hex(s, 32);
    EXPECT_EQ(verify_manifest_signature({signer.key()}, manifest, hex).error(),
              UpdateError::bad_signature());
}

// With the neutral point as the key, R = neutral and S = 0 satisfy the equation for any
// message.
TEST(ManifestSignature, RefusesASmallOrderKey) {
    auto keys = parse_release_keys(kIdentity);
    ASSERT_TRUE(keys);
    std::string forged = kIdentity + std::string(64, '0');
    EXPECT_EQ(verify_manifest_signature(*keys, "anything", forged).error(),
              UpdateError::bad_signature());
}

}  // namespace
}  // namespace tessovar::update
