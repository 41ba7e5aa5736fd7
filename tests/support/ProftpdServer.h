#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {

// ProFTPD, unpacked by tools/servers.sh, serving `root` on a free block of
// 127.0.0.1 ports (control port, then its passive range) to one virtual user
// of its own password file (AuthUserFile), chrooted there, with its own
// configuration in a temporary directory. Needs root (the sessions switch to
// nobody); otherwise, and when ProFTPD is not unpacked, unavailableReason()
// says why. Stopped when destroyed.
class ProftpdServer {
public:
    static constexpr const char* User = "quindo";
    static constexpr const char* Password = "quindo-proftpd";

    // tlsName empty: plain FTP. Otherwise mod_tls with TLS required for the
    // login and for data (TLS session reuse on data connections, ProFTPD's
    // default), on a fresh self-signed certificate for that DNS name.
    // Sessions idle for idleSeconds are closed (421).
    explicit ProftpdServer(const std::filesystem::path& root, const std::string& tlsName = {}, int idleSeconds = 120);

    const std::string& unavailableReason() const { return reason_; }
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& certificate() const { return certificate_; }

private:
    TempDir runDir_{"quindo-proftpd"};
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
    std::filesystem::path certificate_;
    std::string reason_;
};

}  // namespace quindo::testing
