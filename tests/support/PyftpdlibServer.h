#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace quindo::testing {

// Misbehaviour on demand, for the tests of what a client must not trust.
struct PyftpdlibQuirks {
    // RETR: after that many bytes the data connection is closed without
    // TLS close_notify (a bare TCP close, as an attacker on the path can
    // forge), and 226 follows; -1 for never.
    std::int64_t cutDataAfter = -1;
    // SIZE is answered 550, so that a file's size is known from nowhere.
    bool refuseSize = false;
};

// pyftpdlib (Debian python3-pyftpdlib, run with /usr/bin/python3) serving
// `root` on a free 127.0.0.1 port that the server picks itself, so parallel
// tests never clash; passive ports are picked by the server as well. The
// user has every permission. Stopped when destroyed. With bytesPerSecond > 0
// its data connections are slowed to that rate (pyftpdlib's ThrottledDTPHandler).
class PyftpdlibServer {
public:
    static constexpr const char* User = "quindo";
    static constexpr const char* Password = "quindo-secret";

    // With a certificate and key (PEM): pyftpdlib's TLS handler (Debian
    // python3-openssl), TLS required on the control and data connections.
    // With idleSeconds > 0 it closes a session idle that long between commands
    // ("421 Control connection timed out."), as public servers do. quirks: see PyftpdlibQuirks.
    explicit PyftpdlibServer(const std::filesystem::path& root, std::int64_t bytesPerSecond = 0,
                             const std::filesystem::path& certificate = {}, const std::filesystem::path& key = {},
                             int idleSeconds = 0, const PyftpdlibQuirks& quirks = {});

    // Empty when the server runs; otherwise why it could not start (for GTEST_SKIP).
    const std::string& unavailableReason() const { return reason_; }
    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
    std::string reason_;
};

}  // namespace quindo::testing
