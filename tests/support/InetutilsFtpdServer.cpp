#include "tests/support/InetutilsFtpdServer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "tests/support/UnpackedServers.h"

namespace quindo::testing {

namespace {

constexpr const char* Python = "/usr/bin/python3";

// Prints its port, then starts the command line for each connection, as inetd
// would: ftpd reads the peer and its own address from the socket (PASV answers
// with that address).
constexpr const char* Acceptor = R"PY(
import os, signal, socket, sys
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
signal.signal(signal.SIGCHLD, signal.SIG_IGN)
print(listener.getsockname()[1], flush=True)
while True:
    connection, _ = listener.accept()
    if os.fork() == 0:
        listener.close()
        os.dup2(connection.fileno(), 0)
        os.dup2(connection.fileno(), 1)
        signal.signal(signal.SIGCHLD, signal.SIG_DFL)
        os.execv(sys.argv[1], sys.argv[1:])
    connection.close()
)PY";

}  // namespace

InetutilsFtpdServer::InetutilsFtpdServer(const std::filesystem::path& root, int idleSeconds)
{
    reason_ = unpackedServerMissing({"usr/sbin/ftpd"});
    if (reason_.empty())
        reason_ = rootMissing("inetutils ftpd");
    if (reason_.empty() && ::access(Python, X_OK) != 0)
        reason_ = std::string(Python) + " is missing (apt-get install python3)";
    if (reason_.empty())
        reason_ = ensureLocalTestUser();
    if (!reason_.empty())
        return;
    const passwd* user = ::getpwnam(User);
    [[maybe_unused]] const int owned = ::chown(root.c_str(), user->pw_uid, user->pw_gid);
    ::chmod(root.c_str(), 0755);
    // -a default: the password file, not PAM (the package's PAM service is not installed).
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        Python, "-c", Acceptor, (unpackedServers() / "usr/sbin/ftpd").string(), "-a", "default", "-t",
        std::to_string(idleSeconds), "-T", std::to_string(idleSeconds), "-u", "022"});
    const auto line = process_->readLine(std::chrono::seconds(20));
    if (!line || line->empty() || line->find_first_not_of("0123456789") != std::string::npos) {
        reason_ = "the acceptor of inetutils ftpd did not start";
        process_.reset();
        return;
    }
    port_ = static_cast<std::uint16_t>(std::stoi(*line));
}

}  // namespace quindo::testing
