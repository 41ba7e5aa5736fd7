#pragma once

#include <optional>
#include <string>

#include "connection/engine/Socket.h"
#include "connection/engine/Waiter.h"
#include "core/FileDescriptor.h"

namespace quindo::engine {

// The listening side of an active-mode data connection (RFC 959 PORT, RFC
// 2428 EPRT): a socket on the control connection's local address, the one
// the server already reaches us at, on a port the system picks.
class ActiveListener {
public:
    // Listens beside the control connection on controlFd; throws
    // FtpFailure(DataConnectionFailed) when the system refuses.
    explicit ActiveListener(int controlFd);

    // The address and port to announce.
    const SocketAddress& address() const { return address_; }

    // Waits for the server's connection until deadline or a stop (FtpFailure
    // TimedOut, Cancelled). A connection from any other host than server is
    // closed at once and the wait goes on: the port is open to anyone who
    // saw it, and only the server may deliver or take the data. Returns the
    // connection, non-blocking.
    UniqueFd accept(const SocketAddress& server, Waiter& waiter, Waiter::Clock::time_point deadline);

private:
    UniqueFd fd_;
    SocketAddress address_;
};

// The argument of EPRT for address: "|1|192.0.2.1|40000|", "|2|::1|40000|" (RFC 2428).
std::string eprtArgument(const SocketAddress& address);
// The argument of PORT for address: "192,0,2,1,156,64" (RFC 959); none for IPv6, which PORT cannot name.
std::optional<std::string> portArgument(const SocketAddress& address);
// The same host, whatever the ports.
bool sameHost(const SocketAddress& a, const SocketAddress& b);

}  // namespace quindo::engine
