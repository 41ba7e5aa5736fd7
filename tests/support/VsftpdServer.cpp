#include "tests/support/VsftpdServer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/LoopbackPorts.h"
#include "tests/support/SelfSignedCertificate.h"

namespace quindo::testing {

namespace {

// Checked with access() before anything else, then passed as the child's first argument.
constexpr const char* Vsftpd = "/usr/sbin/vsftpd";
// Ports after the control port, so each block is 1 + PassivePorts wide: first = 40000 gives
// control port 40000 and passive ports 40001 to 40008.
constexpr int PassivePorts = 8;

}  // namespace

// The log file is only configured in TLS mode; without it the stream has no content and the result
// is empty.
std::string VsftpdServer::protocolLog() const
{
    std::ifstream in(runDir_.path() / "vsftpd.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

VsftpdServer::VsftpdServer(const std::filesystem::path& root, const std::string& tlsName, int idleSeconds, bool passive)
{
    // A missing or non-executable binary stops here, before any user or file is touched.
    if (::access(Vsftpd, X_OK) != 0) {
        reason_ = std::string(Vsftpd) + " is missing (apt-get install vsftpd)";
        return;
    }
    // An empty result means the user is available; anything else is the reason and ends the
    // constructor.
    reason_ = ensureLocalTestUser();
    if (!reason_.empty())
        return;
    // Only root can give the root to the user and create /var/run/vsftpd/empty; as another user
    // these steps are skipped and only the modes are set.
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam(User);
        [[maybe_unused]] const int owned = ::chown(root.c_str(), user->pw_uid, user->pw_gid);
        ::mkdir("/var/run/vsftpd", 0755);
        ::mkdir("/var/run/vsftpd/empty", 0755);
    }
    ::chmod(root.c_str(), 0755);
    ::chmod(runDir_.path().c_str(), 0755);
    // Stays empty for plain FTP. That both writes xferlog_enable=NO and adds no TLS lines to the
    // config.
    std::string tlsConfig;
    if (!tlsName.empty()) {
        const SelfSignedCertificate made(runDir_.path(), tlsName,
                                         "DNS:" + tlsName + (tlsName == "localhost" ? ",IP:127.0.0.1" : ""));
        if (!made.unavailableReason.empty()) {
            reason_ = made.unavailableReason;
            return;
        }
        certificate_ = made.certificate;
        tlsConfig = "ssl_enable=YES\nrsa_cert_file=" + made.certificate.string()
            + "\nrsa_private_key_file=" + made.key.string()
            + "\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\nrequire_ssl_reuse=YES\n"
              "ssl_tlsv1=YES\nssl_sslv2=NO\nssl_sslv3=NO\nssl_ciphers=HIGH\n"
              "log_ftp_protocol=YES\nxferlog_std_format=NO\nvsftpd_log_file="
            + (runDir_.path() / "vsftpd.log").string() + "\n";
    }

    // Up to five attempts, each on a newly chosen port block; the loop ends as soon as a start
    // sets port_.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const auto first = freeLoopbackPortBlock(1 + PassivePorts);
        const auto config = runDir_.path() / "vsftpd.conf";
        // Rewritten on each attempt because the ports change. background=NO keeps vsftpd in the
        // foreground so the ChildProcess holds it, and `passive` sets pasv_enable and port_enable
        // to opposite values.
        std::ofstream(config) << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
                              << "listen_port=" << first << "\nbackground=NO\n"
                              << "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\n"
                              << "local_root=" << root.string() << "\nchroot_local_user=NO\nuserlist_enable=NO\n"
                              << "pam_service_name=vsftpd\npasv_enable=" << (passive ? "YES" : "NO")
                              << "\npasv_address=127.0.0.1\n"
                              << "pasv_min_port=" << first + 1 << "\npasv_max_port=" << first + PassivePorts << "\n"
                              << "port_enable=" << (passive ? "NO" : "YES")
                              << "\nascii_download_enable=YES\nascii_upload_enable=YES\n"
                              << "utf8_filesystem=YES\nuse_sendfile=YES\ndirmessage_enable=NO\n"
                              << "isolate=NO\nisolate_network=NO\nseccomp_sandbox=NO\n"
                              << (tlsConfig.empty() ? "xferlog_enable=NO\n" : "xferlog_enable=YES\n") << tlsConfig
                              << "secure_chroot_dir=/var/run/vsftpd/empty\n"
                              << "max_per_ip=50\nidle_session_timeout=" << idleSeconds
                              << "\ndata_connection_timeout=60\n"
                              << "ftpd_banner=quindo test vsftpd\n";
        // The config path is vsftpd's only argument.
        process_ = std::make_unique<ChildProcess>(std::vector<std::string>{Vsftpd, config.string()});
        // Polls every 20 ms up to 250 times, about five seconds, and gives up early if the process
        // has already exited.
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
    // Every attempt failed, so port() stays 0 and the reason is set.
    if (port_ == 0)
        reason_ = "vsftpd did not start";
}

}  // namespace quindo::testing
