#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/LocalTestUser.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {

// vsftpd (Debian vsftpd) serving `root` to a local user on a free block of
// 127.0.0.1 ports (control port, then its own passive range), with write and
// ASCII mode enabled. vsftpd only serves system users: as root the fixture
// creates the user when missing; otherwise, and when vsftpd is not
// installed, unavailableReason() says why (for GTEST_SKIP). `root` (best a
// TempDir's own path, directly under /tmp) is handed
// to the user so that uploads work. Stopped when destroyed.
class VsftpdServer {
public:
    static constexpr const char* User = LocalTestUser::Name;
    static constexpr const char* Password = LocalTestUser::Password;

    // tlsName empty: plain FTP. Otherwise explicit TLS (AUTH TLS) required for
    // the login and for data, with session reuse on data connections (vsftpd's
    // require_ssl_reuse), on a fresh self-signed certificate for that DNS name
    // ("localhost" also covers 127.0.0.1); every command is logged (protocolLog()).
    // Sessions idle for idleSeconds are closed (421). Without passive, EPSV and
    // PASV are refused and active mode (EPRT, PORT) is served instead.
    explicit VsftpdServer(const std::filesystem::path& root, const std::string& tlsName = {}, int idleSeconds = 120,
                          bool passive = true);

    const std::string& unavailableReason() const { return reason_; }
    std::uint16_t port() const { return port_; }
    // The certificate a client has to trust (TLS mode).
    const std::filesystem::path& certificate() const { return certificate_; }
    // vsftpd's log of the dialogue so far (TLS mode): commands and replies, one a line.
    std::string protocolLog() const;

private:
    TempDir runDir_{"quindo-vsftpd"};
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
    std::filesystem::path certificate_;
    std::string reason_;
};

}  // namespace quindo::testing
