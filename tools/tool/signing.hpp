#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/keys.hpp"

// The maker's release key: a secret file holding the 32-byte Ed25519 seed in hexadecimal,
// under a first comment line that marks it as secret (update::kSecretKeyMark).
namespace tessovar::tool {

struct SecretKey {
    std::array<unsigned char, 64> secret;  // libsodium's expanded form
    std::array<unsigned char, 32> public_key;
};

// Makes a new pair and writes the marked seed to `path` (mode 0600, never over an existing
// file).
[[nodiscard]] std::expected<SecretKey, std::string> generate_secret_key(
    const std::filesystem::path& path);

// Reads a secret file: its one line that is not a comment is the seed, so files written
// before the mark are read alike.
[[nodiscard]] std::expected<SecretKey, std::string> read_secret_key(
    const std::filesystem::path& path);

// 128 lower-case hexadecimal characters.
std::string sign_hex(const SecretKey& key, std::string_view message);

// The keys of a keys-text file, or the built-in ones when no file is named. A refused line is
// named by the file and its number, never shown.
[[nodiscard]] std::expected<std::vector<update::PublicKey>, std::string> release_keys(
    const std::optional<std::string>& keys_file);

}  // namespace tessovar::tool
