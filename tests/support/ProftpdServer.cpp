/*
 * Starts the server for a test from its unpacked copy: checks what it needs, writes a password
 * file for one virtual user and, when asked, a self-signed certificate, then writes a
 * configuration for a random block of loopback ports and runs the server in the foreground. The
 * block's first port is the control port, the next eight are passive. Each attempt waits about 5 s
 * for the control port to accept, up to five blocks; any failure leaves port_ 0 with reason_
 * saying why.
 */
#include "tests/support/ProftpdServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/LoopbackPorts.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/UnpackedServers.h"

namespace quindo::testing {

namespace {

// A block is 1 + 8 ports: first 24000 gives control 24000 and passive 24001 to 24008.
constexpr int PassivePorts = 8;
// crypt(3) SHA-512 of ProftpdServer::Password, as mod_auth_file checks it.
constexpr const char* PasswordHash =
    "$6$quindoproftpd$cD76hKseFJ5hrJMpSjdYhJa/eozmZoUA9yoCHMTtGGlSr916n2tYf4Ynhz2tSCU.bDrmm4f5P0VlE6tS0YSOo.";

}  // namespace

ProftpdServer::ProftpdServer(const std::filesystem::path& root, const std::string& tlsName, int idleSeconds)
{
    // Each check runs only when the one before passed, so the first reason is kept.
    reason_ = unpackedServerMissing({"usr/sbin/proftpd", "usr/lib/proftpd/mod_tls.so"});
    if (reason_.empty())
        reason_ = rootMissing("ProFTPD");
    if (!reason_.empty())
        return;
    const auto unpacked = unpackedServers();
    const auto run = runDir_.path();
    // The root belongs to the virtual user's id so its sessions can write there.
    [[maybe_unused]] const int owned = ::chown(root.c_str(), VirtualUserId, VirtualUserId);
    ::chmod(root.c_str(), 0755);
    ::chmod(run.c_str(), 0755);
    // Read as root at the login: mod_auth_file refuses a file others may write.
    std::ofstream(run / "passwd") << User << ':' << PasswordHash << ':' << VirtualUserId << ':' << VirtualUserId
                                  << "::" << root.string() << ":/bin/false\n";
    ::chmod((run / "passwd").c_str(), 0600);

    // Stays empty for plain FTP, adding nothing to the configuration.
    std::string tlsConfig;
    if (!tlsName.empty()) {
        const SelfSignedCertificate made(run, tlsName,
                                         "DNS:" + tlsName + (tlsName == "localhost" ? ",IP:127.0.0.1" : ""));
        if (!made.unavailableReason.empty()) {
            reason_ = made.unavailableReason;
            return;
        }
        certificate_ = made.certificate;
        tlsConfig = "LoadModule mod_tls.c\nTLSEngine on\nTLSRequired on\nTLSProtocol TLSv1.2 TLSv1.3\n"
                    "TLSRSACertificateFile "
            + made.certificate.string() + "\nTLSRSACertificateKeyFile " + made.key.string() + "\nTLSLog "
            + (run / "tls.log").string() + "\n";
    }

    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const auto first = freeLoopbackPortBlock(1 + PassivePorts);
        // The same file is rewritten with the new ports on each attempt.
        const auto config = run / "proftpd.conf";
        // Every file it writes in the run directory; no DNS, no ident, no wtmp.
        std::ofstream(config) << "ModulePath " << (unpacked / "usr/lib/proftpd").string() << '\n'
                              << tlsConfig << "ServerName \"quindo test proftpd\"\nServerType standalone\n"
                              << "DefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\nPort " << first
                              << "\nPassivePorts " << first + 1 << ' ' << first + PassivePorts
                              << "\nMasqueradeAddress 127.0.0.1\nUser nobody\nGroup nogroup\nUmask 022\n"
                              << "AllowOverwrite on\nAuthOrder mod_auth_file.c\nAuthUserFile "
                              << (run / "passwd").string() << "\nRequireValidShell off\nDefaultRoot ~\n"
                              << "PidFile " << (run / "proftpd.pid").string() << "\nScoreboardFile "
                              << (run / "proftpd.scoreboard").string() << "\nDelayTable none\nWtmpLog off\n"
                              << "UseReverseDNS off\nTransferLog none\nSystemLog " << (run / "system.log").string()
                              << "\nMaxInstances 50\nTimeoutIdle " << idleSeconds << "\nTimeoutNoTransfer 600\n";
        // --nodaemon keeps the server as this ChildProcess's own process, so running() and stop()
        // reach it.
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{(unpacked / "usr/sbin/proftpd").string(), "--nodaemon", "-c", config.string()});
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
    // The end of the server's system log goes into the reason.
    if (port_ == 0)
        reason_ = "ProFTPD did not start: " + endOfFile(run / "system.log");
}

}  // namespace quindo::testing
