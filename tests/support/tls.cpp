/*
 * Builds a throwaway two-level certificate chain with OpenSSL: a self-signed authority and a
 * localhost server certificate it signs, then writes both certificates and the server's private
 * key as PEM files. Each OpenSSL object is held by a unique_ptr with a matching free function, so
 * when a step throws, whatever was already built is released. Every OpenSSL result passes through
 * check, which turns a failure into a runtime_error carrying the oldest queued OpenSSL error. The
 * authority has to be made first, because the server's issuer name, authority key identifier and
 * signature all come from it.
 */
#include "tests/support/tls.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessovar::testing {

namespace fs = std::filesystem;

namespace {

// Turns a free function given as a template argument into a stateless deleter, so each unique_ptr
// alias below stays the size of a plain pointer.
template <auto release>
struct Release {
    template <class T>
    void operator()(T* p) const {
        release(p);
    }
};
using Key = std::unique_ptr<EVP_PKEY, Release<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Release<X509_free>>;
using Bio = std::unique_ptr<BIO, Release<BIO_free_all>>;
using Number = std::unique_ptr<BIGNUM, Release<BN_free>>;

// ERR_get_error takes the oldest queued error off the queue, so the message names the first
// OpenSSL failure, not a later follow-on one.
[[noreturn]] void fail(const std::string& what) {
    char reason[256] = "no OpenSSL error";
    if (unsigned long code = ERR_get_error(); code != 0) {
        ERR_error_string_n(code, reason, sizeof reason);
    }
    throw std::runtime_error("test certificates: " + what + ": " + reason);
}

void check(bool ok, const std::string& what) {
    if (!ok) {
        fail(what);
    }
}

// P-256 rather than Ed25519: every TLS stack in play (OpenSSL server, libcurl, nginx) takes it.
Key make_key() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation");
    return key;
}

using Extensions = std::vector<std::pair<int, const char*>>;

// `issuer` and `issuer_key` are null for the self-signed authority.
Certificate make_certificate(const char* common_name, EVP_PKEY* key, X509* issuer,
                             EVP_PKEY* issuer_key, const Extensions& extensions) {
    Certificate cert(X509_new());
    check(cert != nullptr, "X509_new");
    X509* self = cert.get();
    check(X509_set_version(self, X509_VERSION_3) == 1, "version");

    // Random serials keep two authorities made in one run from looking like the same one.
    Number serial(BN_new());
    // BN_RAND_TOP_ONE sets the highest of the 63 bits, so the serial is always positive and lies
    // in [2^62, 2^63).
    check(serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1, "serial");
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(self)) != nullptr, "serial");

    constexpr long kDay = 24 * 60 * 60;
    // The validity window runs from one day back to one day ahead, so a verifier whose clock lags
    // by less than a day still accepts the certificate.
    check(X509_gmtime_adj(X509_getm_notBefore(self), -kDay) != nullptr, "not before");
    check(X509_gmtime_adj(X509_getm_notAfter(self), kDay) != nullptr, "not after");

    X509_NAME* subject = X509_get_subject_name(self);
    check(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("TESSOVAR tests"), -1,
                                     -1, 0) == 1 &&
              X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>(common_name), -1,
                                         -1, 0) == 1,
          "subject");
    // For the authority the certificate signs itself, so its issuer name is copied from the
    // subject just filled in above.
    X509* signer = issuer != nullptr ? issuer : self;
    check(X509_set_issuer_name(self, X509_get_subject_name(signer)) == 1, "issuer");
    check(X509_set_pubkey(self, key) == 1, "public key");

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Naming the signer as issuer lets "keyid:always" copy the authority's subject key identifier,
    // which is why the authority gets a "hash" identifier too.
    X509V3_set_ctx(&context, signer, self, nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        check(extension != nullptr, std::string("extension ") + value);
        int added = X509_add_ext(self, extension, -1);
        // X509_add_ext stores its own copy, so the extension is freed before the result is checked
        // and nothing leaks when the add fails.
        X509_EXTENSION_free(extension);
        check(added == 1, std::string("extension ") + value);
    }

    // A null issuer key means self-signed: the certificate is then signed with its own key.
    check(X509_sign(self, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void write_certificate(const fs::path& path, X509* cert) {
    Bio out(BIO_new_file(path.c_str(), "w"));
    check(out != nullptr && PEM_write_bio_X509(out.get(), cert) == 1, "writing " + path.string());
}

void write_key(const fs::path& path, EVP_PKEY* key) {
    Bio out(BIO_new_file(path.c_str(), "w"));
    // The null cipher writes the key unencrypted, so a server can load it without a passphrase.
    check(out != nullptr &&
              PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "writing " + path.string());
}

}  // namespace

TestCertificates make_test_certificates(const fs::path& folder) {
    // Clears errors left by earlier calls, so fail reports only an error raised during this run.
    ERR_clear_error();
    fs::create_directories(folder);

    Key ca_key = make_key();
    Certificate ca = make_certificate("TESSOVAR test authority", ca_key.get(), nullptr, nullptr,
                                      {
                                          {NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                                          {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                          {NID_subject_key_identifier, "hash"},
                                      });

    Key server_key = make_key();
    Certificate server =
        make_certificate("localhost", server_key.get(), ca.get(), ca_key.get(),
                         {
                             {NID_basic_constraints, "critical,CA:FALSE"},
                             {NID_key_usage, "critical,digitalSignature"},
                             {NID_ext_key_usage, "serverAuth"},
                             {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1"},
                             {NID_subject_key_identifier, "hash"},
                             {NID_authority_key_identifier, "keyid:always"},
                         });

    // The file names are fixed, so a second call on the same folder overwrites the previous chain.
    TestCertificates files{
        .ca_cert = folder / "ca.pem",
        .server_cert = folder / "server.pem",
        .server_key = folder / "server.key",
    };
    write_certificate(files.ca_cert, ca.get());
    write_certificate(files.server_cert, server.get());
    write_key(files.server_key, server_key.get());
    return files;
}

}  // namespace tessovar::testing
