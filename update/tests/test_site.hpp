#pragma once

#include <sodium.h>

#include <map>
#include <string>

#include "tests/support/https_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tls.hpp"
#include "update/manifest.hpp"
#include "update/updater.hpp"

namespace tessovar::update::testing {

// A signing key made for one test.
struct SigningKey {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];

    SigningKey();
    PublicKey key() const;
    std::string sign(std::string_view message) const;  // 128 hex characters
};

// The repeats of the real policies with waits short enough for tests: 4 attempts, 20 ms
// doubling to 100 ms, Retry-After honoured up to 3 s.
RetryPolicy quick_retries();

// An update site on a fault-injecting HTTPS server: a signed manifest and content files. On
// Windows, whose test programs have no OpenSSL, the server speaks plain HTTP on 127.0.0.1, which
// the address rules allow for the local machine; the updater then has no CA file.
class TestSite {
public:
    TestSite();

    tessovar::testing::TestServer& server() { return server_; }
    const SigningKey& signer() const { return signer_; }
    std::string manifest_path() const { return "/tessovar/stable/manifest.json"; }
    std::string file_path(const std::string& sha256) const { return "/tessovar/files/" + sha256; }

    // An updater for this site that trusts the test CA and the site's key.
    Updater updater() const;

    // Serves `content` under its hash and returns the entry for `path`.
    library::FileRef add_file(const std::string& path, const std::string& content);

    // A stable manifest for `version` whose build is `files`, run by the first of them.
    Manifest manifest(const std::string& version, const std::vector<library::FileRef>& files) const;

    // Serves the manifest's text and a signature by `key` (the site's own by default).
    void publish(const Manifest& manifest, const SigningKey* key = nullptr);
    void publish_text(const std::string& text, const SigningKey* key = nullptr);

private:
#ifndef _WIN32
    tessovar::testing::TempDir certificates_dir_;
    tessovar::testing::TestCertificates certificates_;
#endif
    tessovar::testing::TestServer server_;
    SigningKey signer_;
};

}  // namespace tessovar::update::testing
