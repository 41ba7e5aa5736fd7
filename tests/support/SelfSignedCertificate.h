#pragma once

#include <filesystem>
#include <string>

namespace quindo::testing {

// A fresh self-signed certificate and its key, made with the openssl program
// in dir (cert.pem, key.pem, the key owner-only), for a test's TLS server.
struct SelfSignedCertificate {
    // names: the subjectAltName entries, e.g. "DNS:localhost,IP:127.0.0.1".
    SelfSignedCertificate(const std::filesystem::path& dir, const std::string& commonName, const std::string& names);

    std::filesystem::path certificate;
    std::filesystem::path key;
    // Empty when made; otherwise why not (for GTEST_SKIP or FAIL).
    std::string unavailableReason;
};

}  // namespace quindo::testing
