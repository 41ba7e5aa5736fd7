#pragma once

#include <QString>

#include <cstdint>

#include "connection/FtpComponent.h"

namespace quindo {

// The questions of encrypted sessions, asked through the platform's message
// boxes: trusting a certificate the system does not (its fingerprint,
// subject and validity shown), and going on in the clear with a server that
// was reached with TLS before (default No). Notices go to an exclamation box.
void InstallSecurityPrompts(FtpComponent& ftp);

// The message for one of the TLS refusal codes; empty for any other code.
QString TlsRefusalMessage(std::int16_t code);

// The Spanish words for OpenSSL's verification problem.
QString CertificateProblemText(const std::string& problem);

}  // namespace quindo
