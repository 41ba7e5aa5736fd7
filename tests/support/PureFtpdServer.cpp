/*
 * Starts the server for a test from its unpacked copy: checks what it needs, writes a password
 * file for one virtual user and compiles it with pure-pw mkdb, optionally makes a self-signed
 * certificate, then runs the server with its whole configuration on the command line. The idle
 * timeout is rounded up to whole minutes and kept in idleSeconds_. A random block of loopback
 * ports gives the control port and eight passive ones; each attempt waits about 5 s for the
 * control port, up to five blocks, and any failure leaves port_ 0 with reason_ set.
 */
#include "tests/support/PureFtpdServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/LoopbackPorts.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/UnpackedServers.h"

namespace quindo::testing {

namespace {

// A block is 1 + 8 ports: control first, passive after it.
constexpr int PassivePorts = 8;
// crypt(3) SHA-512 of PureFtpdServer::Password: pure-pw's own argon2 hash
// costs each login a second of CPU, which the tests have no use for.
constexpr const char* PasswordHash =
    "$6$quindopureftpd$58fl6tRYoMNo2SmKSIQBNpbrFI68HSpC9SRB4m.KnGSrFdaW4agKgDzDhgpGggplQsYSdbtsZVYA5H0V06er6.";

}  // namespace

PureFtpdServer::PureFtpdServer(const std::filesystem::path& root, const std::string& tlsName, int idleSeconds)
{
    // Each check runs only when the one before passed, so the first reason is kept.
    reason_ = unpackedServerMissing({"usr/sbin/pure-ftpd", "usr/bin/pure-pw"});
    if (reason_.empty())
        reason_ = rootMissing("Pure-FTPd");
    if (!reason_.empty())
        return;
    const auto unpacked = unpackedServers();
    const auto run = runDir_.path();
    // The root belongs to the virtual user's id so its sessions can write there.
    [[maybe_unused]] const int owned = ::chown(root.c_str(), VirtualUserId, VirtualUserId);
    ::chmod(root.c_str(), 0755);
    // "/./" ends the part of the home directory the user is chrooted to.
    std::ofstream(run / "pureftpd.passwd") << User << ':' << PasswordHash << ':' << VirtualUserId << ':'
                                           << VirtualUserId << "::" << root.string() << "/./::::::::::::\n";
    // The server reads the compiled database, not the text file; a nonzero exit or timeout leaves
    // it unavailable.
    if (runProgram({(unpacked / "usr/bin/pure-pw").string(), "mkdb", (run / "pureftpd.pdb").string(), "-f",
                    (run / "pureftpd.passwd").string()},
                   std::chrono::seconds(30))
        != 0) {
        reason_ = "pure-pw mkdb failed";
        return;
    }

    // Rounds up to whole minutes, at least one: 90 s gives 2 minutes, 0 gives 1.
    const int minutes = std::max(1, (idleSeconds + 59) / 60);
    // The timeout actually in force: 90 requested becomes 120.
    idleSeconds_ = minutes * 60;
    std::vector<std::string> tlsOptions;
    if (!tlsName.empty()) {
        const SelfSignedCertificate made(run, tlsName,
                                         "DNS:" + tlsName + (tlsName == "localhost" ? ",IP:127.0.0.1" : ""));
        if (!made.unavailableReason.empty()) {
            reason_ = made.unavailableReason;
            return;
        }
        certificate_ = made.certificate;
        // 3: no session in the clear, and no data connection either.
        tlsOptions = {"-2", made.certificate.string() + "," + made.key.string(), "-Y", "3"};
    }

    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        // A new random block each attempt, for control and passive ports.
        const auto first = freeLoopbackPortBlock(1 + PassivePorts);
        // No anonymous login, no DNS, 50 sessions from 127.0.0.1 at most, its pid file its own.
        std::vector<std::string> argv{(unpacked / "usr/sbin/pure-ftpd").string(),
                                      "-S",
                                      "127.0.0.1," + std::to_string(first),
                                      "-l",
                                      "puredb:" + (run / "pureftpd.pdb").string(),
                                      "-E",
                                      "-H",
                                      "-c",
                                      "50",
                                      "-C",
                                      "50",
                                      "-p",
                                      std::to_string(first + 1) + ":" + std::to_string(first + PassivePorts),
                                      "-P",
                                      "127.0.0.1",
                                      "-I",
                                      std::to_string(minutes),
                                      "-g",
                                      (run / "pure-ftpd.pid").string()};
        // TLS options come after the base options, and only when a name was given.
        argv.insert(argv.end(), tlsOptions.begin(), tlsOptions.end());
        process_ = std::make_unique<ChildProcess>(argv);
        // 250 checks 20 ms apart, about 5 s, ending early if the process exits.
        for (int wait = 0; wait < 250 && process_->running(); ++wait) {
            if (acceptsConnections(first)) {
                port_ = first;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (port_ == 0)
            process_.reset();  // most likely lost the port to a parallel test: try another block
    }
    // No log is read here, unlike the other servers' start failures.
    if (port_ == 0)
        reason_ = "Pure-FTPd did not start";
}

}  // namespace quindo::testing
