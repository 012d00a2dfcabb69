#pragma once

#include <filesystem>

namespace tessovar::testing {

// PEM files of a throwaway certificate authority and of a server certificate it signed.
struct TestCertificates {
    std::filesystem::path ca_cert;
    std::filesystem::path server_cert;
    std::filesystem::path server_key;
};

// Writes a fresh CA and a server certificate for localhost, 127.0.0.1 and ::1 (EC P-256, valid
// from a day ago to a day ahead) into `folder`; every call makes new keys.
TestCertificates make_test_certificates(const std::filesystem::path& folder);

}  // namespace tessovar::testing
