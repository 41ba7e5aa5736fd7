#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "connection/engine/FtpClient.h"
#include "tests/support/ScriptedFtpServer.h"

namespace quindo::testing {

// The dialogue of a login to the scripted server with its defaults, as user alice.
extern const std::vector<std::string> LoginDialogue;
// The dialogue after that login.
std::vector<std::string> afterLogin(const ScriptedFtpServer& server);
// Downloads are written to temporary files named with this prefix; none may be left behind.
bool hasTempFiles(const std::filesystem::path& dir);

// The commands with the random part of each upload's temporary name as '*'
// (".up.bin.quindo-part-*"), so that a dialogue can be compared whole.
std::vector<std::string> maskTemporaryNames(std::vector<std::string> commands);

// CI installs both real servers and runs as root: there a server that cannot
// start is a fault to report, not a reason to skip.
bool runningInCi();

// Time limits short enough that a test against a silent server ends quickly.
engine::FtpSettings quickSettings(std::chrono::milliseconds limit);

// The component as the windows hold it, with every event it raises recorded
// and a hook that a test can fill in (it runs nested in the component's calls).
struct ClientUnderTest {
    ClientUnderTest(std::uint16_t port, const std::string& user, const std::string& password,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));

    bool connect();
    // Trusts the certificates of a PEM file on top of the system's store.
    void trustCertificate(const std::string& pemFile);
    // The read loop of the remote pane: set ReadCount, read, stop at 0.
    std::vector<std::string> readListing();
    // The last error code raised, 0 when none.
    std::int16_t lastError() const { return errors.empty() ? 0 : errors.back(); }

    // TLS on the scripted server with a certificate for 127.0.0.1 (made once
    // per test program) that this client trusts: the certificate checks out.
    // Settings set before are replaced; empty, or why TLS cannot be had.
    std::string encryptWith(ScriptedFtpServer& server);

    engine::FtpClient ftp;
    std::vector<std::int16_t> errors;
    std::vector<std::string> descriptions;
    std::vector<std::int16_t> percents;
    // OnFtpReconnecting, in order.
    std::vector<bool> reconnections;
    std::function<void()> onHook;
    int hookCalls = 0;

private:
    std::chrono::milliseconds limit_;
};

}  // namespace quindo::testing
