/*
 * Creates and loads the maker's Ed25519 release key with libsodium, signs messages with it, and
 * loads the list of release public keys. Both key functions call sodium_init first and keep only
 * the 32-byte seed on disk. They rebuild the full pair from that seed through from_seed and wipe
 * the buffers holding the seed or its hex text once they are done. release_keys parses either the
 * built-in key text or a named file, and sign_hex produces a detached signature in hex.
 */
#include "tools/tool/signing.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include "platform/files.hpp"
#include "platform/unicode.hpp"
#include "update/builtin_keys.hpp"
#include "update/keys.hpp"

namespace tessovar::tool {

namespace {

// Follows the mark on the secret file's first line, for whoever opens the file.
constexpr std::string_view kSecretKeyWarning =
    ": секретная половина ключа выпусков. Не публикуйте её и не вписывайте в ключи выпусков: "
    "туда идёт открытая строка, которую печатает keygen.";

// crypto_sign_seed_keypair is deterministic, so the same seed yields the same 64-byte secret and
// 32-byte public key each time; this is what lets the file store only the seed.
SecretKey from_seed(const unsigned char* seed) {
    SecretKey key{};
    crypto_sign_seed_keypair(key.public_key.data(), key.secret.data(), seed);
    return key;
}

// The secret file's one line that is not a comment: the seed's text. Files written before
// keygen marked them hold that line alone.
std::optional<std::string_view> seed_line(std::string_view text) {
    // The loop runs while start <= size so that a last line without a newline is still examined.
    // After the final newline, start becomes size, one empty line is skipped, and start jumps to
    // size + 1 to stop. For example, "# mark\n abcd \n" yields "abcd". A second non-comment line
    // yields nullopt, as does a file with none.
    std::optional<std::string_view> found;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line = unicode::trim(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (line.empty() || line.starts_with('#')) {
            continue;
        }
        if (found) {
            return std::nullopt;
        }
        found = line;
    }
    return found;
}

}  // namespace

std::expected<SecretKey, std::string> generate_secret_key(const std::filesystem::path& path) {
    if (sodium_init() < 0) {
        return std::unexpected("libsodium не запустилась");
    }
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    randombytes_buf(seed.data(), seed.size());
    // The text is mark, warning, newline, hex seed, newline, so seed_line later finds the hex as
    // the one non-comment line.
    std::string text = fmt::format("{}{}\n{}\n", update::kSecretKeyMark, kSecretKeyWarning,
                                   update::to_hex(seed.data(), seed.size()));
    auto written = platform::write_new_private_file(path, text);
    // The hex copy is wiped whether or not the write succeeded. The pair is derived only after a
    // successful write, so no key is returned whose seed is not on disk.
    sodium_memzero(text.data(), text.size());
    if (!written) {
        sodium_memzero(seed.data(), seed.size());
        return std::unexpected(fmt::format("{}: {}", platform::path_text(path),
                                           platform::error_text(written.error())));
    }
    SecretKey key = from_seed(seed.data());
    sodium_memzero(seed.data(), seed.size());
    return key;
}

std::expected<SecretKey, std::string> read_secret_key(const std::filesystem::path& path) {
    if (sodium_init() < 0) {
        return std::unexpected("libsodium не запустилась");
    }
    auto text = platform::read_file(path);
    if (!text) {
        return std::unexpected(
            fmt::format("{}: {}", platform::path_text(path), platform::error_text(text.error())));
    }
    auto line = seed_line(*text);
    // A missing or ambiguous seed line and bad hex both leave seed empty. The size check wants
    // crypto_sign_SEEDBYTES, 32 bytes, which is the 64 hex characters the message asks for.
    auto seed = line ? update::decode_hex(*line) : std::nullopt;
    sodium_memzero(text->data(), text->size());
    if (!seed || seed->size() != crypto_sign_SEEDBYTES) {
        return std::unexpected(
            fmt::format("{}: это не секретный ключ (нужно 64 шестнадцатеричных знака)",
                        platform::path_text(path)));
    }
    SecretKey key = from_seed(seed->data());
    sodium_memzero(seed->data(), seed->size());
    return key;
}

std::expected<std::vector<update::PublicKey>, std::string> release_keys(
    const std::optional<std::string>& keys_file) {
    std::string text(update::builtin_release_keys());
    // A named file replaces the built-in keys rather than adding to them. The file name is passed
    // on so parse errors can name their source; it is empty for the built-in text.
    if (keys_file) {
        auto read = platform::read_file(platform::utf8_path(*keys_file));
        if (!read) {
            return std::unexpected(
                fmt::format("{}: {}", *keys_file, platform::error_text(read.error())));
        }
        text = std::move(*read);
    }
    auto keys = update::parse_release_keys(text, keys_file.value_or(std::string()));
    if (!keys) {
        return std::unexpected(keys.error().message());
    }
    return std::move(*keys);
}

std::string sign_hex(const SecretKey& key, std::string_view message) {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key.secret.data());
    return update::to_hex(signature.data(), signature.size());
}

}  // namespace tessovar::tool
