#pragma once

#include <string>

namespace quindo {

// What the user is shown about a server's certificate before trusting it.
struct ServerCertificate {
    std::string sha256;   // "AB:CD:..." over the DER encoding
    std::string subject;  // one line, RFC 2253
    std::string issuer;
    std::string notBefore;  // "2026-12-13 18:00 UTC"
    std::string notAfter;
    // Signed by itself, or by a root of its own, and by nobody the system trusts.
    bool selfSigned = false;
};

// Asked during Connect() when the certificate is not trusted by the system
// (self-signed, another name, expired) and not the one remembered for the server.
struct CertificateQuestion {
    std::string server;  // "host:port" as the user gave it
    ServerCertificate certificate;
    std::string problem;   // the verifier's words
    bool changed = false;  // another certificate was accepted for this server before
};

}  // namespace quindo
