/*
 * Starts pyftpdlib as a Python child process for the tests and learns the control port it bound.
 * The constructor first checks that the interpreter exists, then passes the embedded script and
 * its nine settings on the command line, and reads one line back. That line is the port, printed
 * once the server listens, and it fills port(). Any failure leaves port() at 0 and a reason in
 * unavailableReason().
 */
#include "tests/support/PyftpdlibServer.h"

#include <unistd.h>

#include <chrono>

namespace quindo::testing {

namespace {

constexpr const char* Python = "/usr/bin/python3";

// The script reads its settings from sys.argv[1:10], because with "-c" argv[0] is "-c". The order
// is root, user, password, rate, certificate, key, idle, cut, nosize, and it must match the vector
// built in the constructor. It binds port 0 so the kernel chooses a free port, then prints that
// port as the only line on stdout. An empty certificate keeps the plain FTPHandler, a rate or idle
// of 0 turns that feature off, and a cut of -1 disables the cut.
constexpr const char* Script = R"PY(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
root, user, password, limit, certificate, key, idle, cut, nosize = sys.argv[1:10]
logging.basicConfig(level=logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
if certificate:
    from pyftpdlib.handlers import TLS_FTPHandler
    class Handler(TLS_FTPHandler):
        pass
    Handler.certfile = certificate
    Handler.keyfile = key
    Handler.tls_control_required = True
    Handler.tls_data_required = True
else:
    class Handler(FTPHandler):
        pass
if int(limit) > 0:
    class Throttled(ThrottledDTPHandler):
        read_limit = write_limit = int(limit)
    Handler.dtp_handler = Throttled
if int(cut) >= 0:
    import socket
    class Cut(Handler.dtp_handler):
        cut_sent = 0
        def send(self, data):
            data = bytes(data)[:int(cut) - self.cut_sent]
            sent = super().send(data) if data else 0
            self.cut_sent += sent
            if self.cut_sent >= int(cut):
                # A bare TCP close: no close_notify, and the transfer counts as finished (226).
                self.producer_fifo.clear()
                self._error = True
                if certificate:
                    self.socket.sock_shutdown(socket.SHUT_WR)
                else:
                    self.socket.shutdown(socket.SHUT_WR)
                self.handle_close()
            return sent
    Handler.dtp_handler = Cut
if nosize == "1":
    def refuse_size(self, path):
        self.respond("550 SIZE not available.")
    Handler.ftp_SIZE = refuse_size
poll = None
if int(idle) > 0:
    # The idle timer is only looked at between events unless the loop wakes up by itself.
    Handler.timeout = int(idle)
    poll = 0.25
Handler.authorizer = authorizer
Handler.permit_foreign_addresses = False
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever(timeout=poll)
)PY";

}  // namespace

PyftpdlibServer::PyftpdlibServer(const std::filesystem::path& root, std::int64_t bytesPerSecond,
                                 const std::filesystem::path& certificate, const std::filesystem::path& key,
                                 int idleSeconds, const PyftpdlibQuirks& quirks)
{
    // Fails early, with an install hint, when the interpreter cannot be run.
    if (::access(Python, X_OK) != 0) {
        reason_ = std::string(Python) + " is missing (apt-get install python3-pyftpdlib)";
        return;
    }
    // Each setting becomes one argument, in the order the script unpacks them; an empty path
    // becomes an empty string, which the script treats as false.
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        Python, "-c", Script, root.string(), User, Password, std::to_string(bytesPerSecond), certificate.string(),
        key.string(), std::to_string(idleSeconds), std::to_string(quirks.cutDataAfter), quirks.refuseSize ? "1" : "0"});
    // Waits up to 20 s for the port line the script prints once it is listening.
    const auto line = process_->readLine(std::chrono::seconds(20));
    // A missing, empty or non-digit line means the script never reached its print, for example
    // because an import failed; dropping the process here leaves port() at 0.
    if (!line || line->empty() || line->find_first_not_of("0123456789") != std::string::npos) {
        reason_ = "pyftpdlib did not start (apt-get install python3-pyftpdlib python3-openssl)";
        process_.reset();
        return;
    }
    // The line holds digits only at this point, so stoi parses the port the kernel assigned.
    port_ = static_cast<std::uint16_t>(std::stoi(*line));
}

}  // namespace quindo::testing
