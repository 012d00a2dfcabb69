/*
 * Stands up a throwaway update site for tests. Each SigningKey makes its own libsodium key pair
 * and signs manifest text. TestSite serves content under its hash path and a manifest next to its
 * ".sig". updater() points an Updater at that server, trusting the site's key and, outside
 * Windows, the test CA, with short retry waits.
 */
#include "update/tests/test_site.hpp"

#include "library/store.hpp"
#include "update/keys.hpp"
#include "update/product.hpp"

namespace tessovar::update::testing {

namespace {

std::string sha256_of(const std::string& content) {
    library::ContentHasher hasher;
    hasher.update(content.data(), content.size());
    return hasher.finish().sha256;
}

}  // namespace

SigningKey::SigningKey() {
    // sodium_init must succeed before any key is made, so a failure aborts the test program
    // instead of producing an unusable key.
    if (sodium_init() < 0) {
        std::abort();
    }
    crypto_sign_keypair(public_key, secret_key);
}

PublicKey SigningKey::key() const {
    PublicKey out{};
    std::copy(std::begin(public_key), std::end(public_key), out.begin());
    return out;
}

std::string SigningKey::sign(std::string_view message) const {
    unsigned char signature[crypto_sign_BYTES];
    // The detached signature is 64 bytes and to_hex turns it into the 128 characters served in the
    // ".sig" file.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key);
    return to_hex(signature, sizeof signature);
}

#ifdef _WIN32
TestSite::TestSite() : server_(tessovar::testing::TestServer::http()) {}
#else
// Members start in declaration order, so certificates_dir_ exists before the certificates are
// written into it, and those exist before the HTTPS server loads them.
TestSite::TestSite()
    : certificates_(tessovar::testing::make_test_certificates(certificates_dir_.path())),
      server_(tessovar::testing::TestServer::https(certificates_)) {}
#endif

RetryPolicy quick_retries() {
    using namespace std::chrono_literals;
    return RetryPolicy{.attempts = 4,
                       .first_wait = 20ms,
                       .longest_wait = 100ms,
                       .total_wait = 5s,
                       .retry_after_cap = 3s};
}

Updater TestSite::updater() const {
    Updater updater =
        new_updater(server_.base_url(), kProductWord, library::Channel::Stable, {signer_.key()});
#ifndef _WIN32
    updater.ca_file = certificates_.ca_cert;
#endif
    updater.check_retry = quick_retries();
    updater.download_retry = quick_retries();
    return updater;
}

library::FileRef TestSite::add_file(const std::string& path, const std::string& content) {
    library::FileRef entry{path, content.size(), sha256_of(content)};
    server_.serve(file_path(entry.sha256), content);
    return entry;
}

Manifest TestSite::manifest(const std::string& version,
                            const std::vector<library::FileRef>& files) const {
    Manifest m{.app = std::string(kProductWord),
               .channel = library::Channel::Stable,
               .version = version,
               .published = "2026-12-13"};
    // `files` must not be empty, because the build is run by its first entry.
    m.platforms[std::string(kPlatformKey)] = Platform{.run = files.front().path, .files = files};
    return m;
}

void TestSite::publish(const Manifest& manifest, const SigningKey* key) {
    publish_text(manifest_json(manifest), key);
}

void TestSite::publish_text(const std::string& text, const SigningKey* key) {
    server_.serve(manifest_path(), text);
    // The signature gets a trailing newline, and a null `key` falls back to the site's own signer.
    server_.serve(manifest_path() + ".sig", (key ? key : &signer_)->sign(text) + "\n");
}

}  // namespace tessovar::update::testing
