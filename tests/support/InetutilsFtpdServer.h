#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/LocalTestUser.h"

namespace quindo::testing {

// inetutils ftpd, unpacked by tools/servers.sh, on a free 127.0.0.1 port.
// It has no port of its own to listen on (its daemon mode takes the "ftp"
// service's), so it runs as inetd runs it: a small acceptor (python3) starts
// one ftpd per connection with the socket as its standard input and output.
// No TLS, and only system users: it serves the local user LocalTestUser
// (created when the tests run as root), checked against /etc/shadow, not
// PAM, and chrooted nowhere: the session starts in the user's home, and
// `root` (handed to the user) is reached with CWD. Needs root (ftpd switches
// to the user); otherwise, and when ftpd is not unpacked, unavailableReason()
// says why. Stopped, with every session, when destroyed.
class InetutilsFtpdServer {
public:
    static constexpr const char* User = LocalTestUser::Name;
    static constexpr const char* Password = LocalTestUser::Password;

    // Sessions idle for idleSeconds are closed (421).
    explicit InetutilsFtpdServer(const std::filesystem::path& root, int idleSeconds = 900);

    const std::string& unavailableReason() const { return reason_; }
    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
    std::string reason_;
};

}  // namespace quindo::testing
