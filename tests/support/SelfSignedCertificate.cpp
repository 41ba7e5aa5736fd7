/*
 * Makes a throwaway self-signed certificate by running the openssl program. Failure is never
 * thrown: it is recorded in unavailableReason, so a test can skip or fail with that text.
 */
#include "tests/support/SelfSignedCertificate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/ChildProcess.h"

namespace quindo::testing {

SelfSignedCertificate::SelfSignedCertificate(const std::filesystem::path& dir, const std::string& commonName,
                                             const std::string& names)
    : certificate(dir / "cert.pem"), key(dir / "key.pem")
{
    // The program is looked for at this fixed path only, not on PATH. Without it, certificate and
    // key keep their paths but no files are made.
    constexpr const char* OpenSsl = "/usr/bin/openssl";
    if (::access(OpenSsl, X_OK) != 0) {
        unavailableReason = std::string(OpenSsl) + " is missing (apt-get install openssl)";
        return;
    }
    // Runs openssl for an RSA key with no passphrase (-nodes), so it loads with no password, and a
    // certificate valid for two days. The subject and subjectAltName come from the arguments, and
    // the run gets at most 60 seconds.
    const int status = runProgram({OpenSsl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                   "/CN=" + commonName, "-addext", "subjectAltName=" + names, "-keyout", key.string(),
                                   "-out", certificate.string()},
                                  std::chrono::seconds(60));
    // A zero status alone is not taken as success: the certificate file must exist too.
    if (status != 0 || !std::filesystem::exists(certificate)) {
        unavailableReason = "openssl could not make a certificate";
        return;
    }
    ::chmod(key.c_str(), 0600);
}

}  // namespace quindo::testing
