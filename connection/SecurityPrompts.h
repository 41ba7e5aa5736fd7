#pragma once

#include <cstdint>

#include <QString>

#include "connection/api/FtpComponent.h"

namespace quindo {

// The questions of encrypted sessions, asked through the platform's message
// boxes: trusting a certificate the system does not (its fingerprint,
// subject and validity shown), and going on in the clear with a server that
// was reached with TLS before (default No). Notices go to an exclamation box.
void InstallSecurityPrompts(FtpComponent& ftp);

// The message for one of the TLS refusal codes; empty for any other code.
QString TlsRefusalMessage(std::int16_t code);

// The Spanish message for a notice of the component: why a file of known servers is not trusted
// (which file, and who else controls it or its folder), else that it is damaged or cannot be written.
QString SecurityNoticeText(const std::string& notice);

// The Spanish words for OpenSSL's verification problem, with the certificate
// said to be self-signed when it is (OpenSSL's words then name only the last problem).
QString CertificateProblemText(const std::string& problem, bool selfSigned = false);

// A certificate date as the component gives it ("2026-12-13 18:00 UTC") in
// the user's local time with the month's Spanish name; any other text as it is.
QString CertificateDateText(const std::string& utc);

}  // namespace quindo
