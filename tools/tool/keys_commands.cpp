/*
 * Runs the keygen, sign and verify commands for release keys. keygen writes a new secret key file
 * and prints its public key in hex; sign reads a secret key and a manifest and writes the hex
 * signature to MANIFEST.sig; verify checks a manifest and its signature against one --key, a
 * --keys file, or the built-in keys. Each command parses with --help as its only flag and answers
 * help first. A malformed line then gives the usage on standard error with status 2, and a failed
 * operation gives a message with status 1.
 */
#include <fmt/format.h>

#include <cstdio>

#include "platform/files.hpp"
#include "tools/tool/args.hpp"
#include "tools/tool/commands.hpp"
#include "tools/tool/signing.hpp"
#include "update/keys.hpp"

namespace tessovar::tool {

namespace {

int usage(const char* text) {
    fmt::print(stderr, "{}", text);
    return 2;
}

// "--help" anywhere: the usage on standard output, as every command answers it.
bool answered_help(const std::expected<Args, std::string>& args, const char* text) {
    if (args && args->flag("--help")) {
        fmt::print("{}", text);
        return true;
    }
    return false;
}

}  // namespace

int keygen_command(std::span<const std::string> raw) {
    constexpr const char* kUsage =
        "использование: tessovar-tool keygen --secret FILE\n"
        "Записывает новый секретный ключ выпусков в FILE (читать его сможете только вы; первая\n"
        "строка помечает файл как секретный, и как ключи выпусков он не примется) и печатает\n"
        "строку открытого ключа, которую нужно дописать в текст ключей выпусков.\n";
    auto args = Args::parse(raw, {"--help"});
    if (answered_help(args, kUsage)) {
        return 0;
    }
    // Exactly one option, --secret, and no positional values.
    if (!args || !args->only({"--secret"}) || !args->value("--secret") ||
        !args->positional().empty()) {
        return usage(kUsage);
    }
    // path() holds a value, since --secret was checked just above.
    auto key = generate_secret_key(*args->path("--secret"));
    if (!key) {
        fmt::print(stderr, "tessovar-tool keygen: {}\n", key.error());
        return 1;
    }
    // The hex line is what the usage says to append to the release keys text.
    fmt::print("{}\n", update::to_hex(key->public_key.data(), key->public_key.size()));
    return 0;
}

int sign_command(std::span<const std::string> raw) {
    constexpr const char* kUsage =
        "использование: tessovar-tool sign --secret FILE MANIFEST\n"
        "Записывает подпись MANIFEST.sig рядом с MANIFEST.\n";
    auto args = Args::parse(raw, {"--help"});
    if (answered_help(args, kUsage)) {
        return 0;
    }
    if (!args || !args->only({"--secret"}) || !args->value("--secret") ||
        args->positional().size() != 1) {
        return usage(kUsage);
    }
    auto key = read_secret_key(*args->path("--secret"));
    if (!key) {
        fmt::print(stderr, "tessovar-tool sign: {}\n", key.error());
        return 1;
    }
    std::filesystem::path manifest = args->positional_path(0);
    auto bytes = platform::read_file(manifest);
    if (!bytes) {
        fmt::print(stderr, "tessovar-tool sign: {}: {}\n", platform::path_text(manifest),
                   platform::error_text(bytes.error()));
        return 1;
    }
    // The signature path is the manifest path with ".sig" appended; e.g. release.json gives
    // release.json.sig.
    std::filesystem::path signature = manifest;
    signature += ".sig";
    // The hex signature is written with a trailing newline.
    if (auto written = platform::write_file_synced(signature, sign_hex(*key, *bytes) + "\n");
        !written) {
        fmt::print(stderr, "tessovar-tool sign: {}: {}\n", platform::path_text(signature),
                   platform::error_text(written.error()));
        return 1;
    }
    return 0;
}

int verify_command(std::span<const std::string> raw) {
    constexpr const char* kUsage =
        "использование: tessovar-tool verify (--key HEX | --keys FILE) MANIFEST SIG\n"
        "Завершается с кодом 0, когда MANIFEST подписан одним из ключей; без --key и --keys\n"
        "берутся вшитые ключи выпусков.\n";
    auto args = Args::parse(raw, {"--help"});
    if (answered_help(args, kUsage)) {
        return 0;
    }
    // Both --key and --keys pass this check; when both are given, --key is used and --keys is
    // ignored.
    if (!args || !args->only({"--key", "--keys"}) || args->positional().size() != 2) {
        return usage(kUsage);
    }
    std::expected<std::vector<update::PublicKey>, std::string> keys;
    if (auto key = args->value("--key")) {
        auto parsed = update::parse_release_keys(*key, "--key");
        // Two plain assignments: GCC 12 at -O3 mistakes the conditional-operator form for a
        // delete of a stack object (-Wfree-nonheap-object) and fails the release build.
        if (parsed) {
            keys = std::move(*parsed);
        } else {
            keys = std::unexpected(parsed.error().message());
        }
    } else {
        // With no --keys either, release_keys supplies the built-in keys, as the usage says.
        keys = release_keys(args->value("--keys"));
    }
    if (!keys) {
        fmt::print(stderr, "{}\n", keys.error());
        return 1;
    }
    // contents[0] is the manifest and contents[1] the signature; a read failure names the argument
    // as it was typed.
    std::string contents[2];
    for (int i = 0; i < 2; ++i) {
        auto bytes = platform::read_file(args->positional_path(static_cast<std::size_t>(i)));
        if (!bytes) {
            fmt::print(stderr, "{}: {}\n", args->positional()[static_cast<std::size_t>(i)],
                       platform::error_text(bytes.error()));
            return 1;
        }
        contents[i] = std::move(*bytes);
    }
    // Succeeds when any one of the keys verifies the signature, as the usage describes.
    if (auto verified = update::verify_manifest_signature(*keys, contents[0], contents[1]);
        !verified) {
        fmt::print(stderr, "{}\n", verified.error().message());
        return 1;
    }
    fmt::print("подпись верна\n");
    return 0;
}

}  // namespace tessovar::tool
