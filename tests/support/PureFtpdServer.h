#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {

// Pure-FTPd, unpacked by tools/servers.sh, serving `root` on a free block of
// 127.0.0.1 ports (control port, then its passive range) to one virtual user
// of its own PureDB (made with pure-pw), chrooted there. Needs root (the
// sessions switch to nobody); otherwise, and when Pure-FTPd is not unpacked,
// unavailableReason() says why. Stopped when destroyed.
class PureFtpdServer {
public:
    static constexpr const char* User = "quindo";
    static constexpr const char* Password = "quindo-pureftpd";

    // tlsName empty: no TLS at all. Otherwise TLS required for the login and
    // for data, on a fresh self-signed certificate for that DNS name.
    // Pure-FTPd counts idle time in whole minutes: idleSeconds is rounded up
    // to one (idleSeconds() says what the server got).
    explicit PureFtpdServer(const std::filesystem::path& root, const std::string& tlsName = {}, int idleSeconds = 900);

    const std::string& unavailableReason() const { return reason_; }
    std::uint16_t port() const { return port_; }
    const std::filesystem::path& certificate() const { return certificate_; }
    int idleSeconds() const { return idleSeconds_; }

private:
    TempDir runDir_{"quindo-pureftpd"};
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
    std::filesystem::path certificate_;
    int idleSeconds_ = 0;
    std::string reason_;
};

}  // namespace quindo::testing
