/*
 * Opens the listening side of an active-mode data connection and builds the PORT and EPRT
 * arguments that announce it. The constructor binds a socket to the control connection's local
 * address with port 0 and reads back the address the system chose. accept waits through the Waiter
 * and retries the transient accept errors. It keeps only a connection from the server's host,
 * comparing 16-byte forms in which IPv4 addresses are mapped into IPv6.
 */
#include "connection/engine/ActiveListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

namespace {

// Room for the server's connection behind a few from elsewhere.
constexpr int Backlog = 4;

// Converts from network order; any family other than IPv6 is read as IPv4.
std::uint16_t portOf(const SocketAddress& address)
{
    if (address.storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address.storage)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_port);
}

std::string hostOf(const SocketAddress& address)
{
    // The buffer length fits the text of either family.
    char host[INET6_ADDRSTRLEN] = "";
    if (address.storage.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address.storage)->sin6_addr, host, sizeof host);
    } else {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_addr, host, sizeof host);
    }
    return host;
}

// The 16 bytes of an IPv6 address, an IPv4 one mapped (::ffff:a.b.c.d), so
// that a dual-stack peer compares equal to itself.
in6_addr hostBytes(const SocketAddress& address)
{
    if (address.storage.ss_family == AF_INET6)
        return reinterpret_cast<const sockaddr_in6*>(&address.storage)->sin6_addr;
    in6_addr mapped{};
    mapped.s6_addr[10] = 0xff;
    mapped.s6_addr[11] = 0xff;
    std::memcpy(&mapped.s6_addr[12], &reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_addr, 4);
    return mapped;
}

// Reads errno when it throws, so it must be called straight after the call that failed.
[[noreturn]] void cannotListen(const SocketAddress& address)
{
    throw FtpFailure(FtpError::DataConnectionFailed,
                     "cannot listen for the data connection on " + hostOf(address) + ": " + std::strerror(errno));
}

}  // namespace

ActiveListener::ActiveListener(int controlFd)
{
    // getsockname reads this as the buffer size and overwrites it with the real length. That is
    // why it is reset again before the second call.
    address_.length = sizeof address_.storage;
    // Failing here means the control socket itself is unusable, so this reports NotConnected.
    if (::getsockname(controlFd, reinterpret_cast<sockaddr*>(&address_.storage), &address_.length) != 0) {
        throw FtpFailure(FtpError::NotConnected,
                         std::string("the control connection is gone: ") + std::strerror(errno));
    }
    // Port 0 makes bind pick a free port on the same local address.
    address_.setPort(0);
    // Non-blocking, because the waits go through the Waiter's poll and never through a blocking
    // accept.
    fd_.reset(::socket(address_.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!fd_ || ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address_.storage), address_.length) != 0
        || ::listen(fd_.get(), Backlog) != 0)
        cannotListen(address_);
    address_.length = sizeof address_.storage;
    // Reads back the port the system chose, for example 40000, which is what gets announced.
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address_.storage), &address_.length) != 0)
        cannotListen(address_);
}

UniqueFd ActiveListener::accept(const SocketAddress& server, Waiter& waiter, Waiter::Clock::time_point deadline)
{
    for (;;) {
        // POLLIN on a listening socket means a connection is pending.
        switch (waiter.waitFor(fd_.get(), POLLIN, deadline)) {
        case Waiter::Wait::TimedOut:
            throw FtpFailure(FtpError::TimedOut, "the server did not open the data connection to " + address_.text());
        case Waiter::Wait::Stopped: throw FtpFailure(FtpError::Cancelled, "the transfer was cancelled");
        case Waiter::Wait::Ready: break;
        }
        SocketAddress from;
        from.length = sizeof from.storage;
        // accept4 makes the connection non-blocking and close-on-exec in the same call.
        UniqueFd connection(::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&from.storage), &from.length,
                                      SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!connection) {
            // Gone before it was taken, or taken by nobody yet: the wait goes on.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR)
                continue;
            throw FtpFailure(FtpError::DataConnectionFailed,
                             std::string("cannot take the data connection: ") + std::strerror(errno));
        }
        // Only the host is compared: the server opens the data connection from a port of its own
        // choosing.
        if (sameHost(from, server)) {
            const int one = 1;
            ::setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return connection;
        }
        // The stranger's connection is closed when its owner goes out of scope as the loop turns.
        trace::note("data", "turned away a connection from " + from.text());
    }
}

std::string eprtArgument(const SocketAddress& address)
{
    // Per RFC 2428, 1 names IPv4 and 2 names IPv6.
    const char* protocol = address.storage.ss_family == AF_INET6 ? "2" : "1";
    return std::string("|") + protocol + "|" + hostOf(address) + "|" + std::to_string(portOf(address)) + "|";
}

std::optional<std::string> portArgument(const SocketAddress& address)
{
    if (address.storage.ss_family != AF_INET)
        return std::nullopt;
    std::string host = hostOf(address);
    for (char& c : host) {
        if (c == '.')
            c = ',';
    }
    const std::uint16_t port = portOf(address);
    // Splits the port into high and low bytes: 40000 gives 40000/256 = 156 and 40000%256 = 64, so
    // the argument ends ",156,64".
    return host + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

bool sameHost(const SocketAddress& a, const SocketAddress& b)
{
    // Mapping both sides lets an IPv4 server match the mapped address a dual-stack socket reports.
    const in6_addr x = hostBytes(a);
    const in6_addr y = hostBytes(b);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace quindo::engine
