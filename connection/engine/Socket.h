#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/engine/Waiter.h"
#include "core/FileDescriptor.h"

namespace quindo::engine {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    void setPort(std::uint16_t port);
    std::string text() const;  // numeric host and port, for error descriptions
};

// Resolves a host name to the addresses to try, in order; none, or a thrown
// FtpFailure(HostNotResolved), when the name is unknown. Replaceable so that
// tests never ask a name server.
using Resolver = std::function<std::vector<SocketAddress>(const std::string& host, std::uint16_t port)>;
Resolver systemResolver();

struct ConnectResult {
    // Pending: the handshake is still under way (startConnect only).
    enum class Outcome { Connected, Pending, Refused, TimedOut, Stopped } outcome = Outcome::Refused;
    UniqueFd fd;
    std::string detail;  // the system's words for the last refusal
};

// Starts a non-blocking connect to one address and returns without waiting:
// Pending (or Connected) with the socket, or Refused when it failed at once.
ConnectResult startConnect(const SocketAddress& address, int receiveBuffer = 0);
// Waits for the connect started on fd to complete: Connected, Refused,
// TimedOut or Stopped (the result holds no descriptor; fd stays the caller's).
ConnectResult finishConnect(int fd, const SocketAddress& address, Waiter& waiter, Waiter::Clock::time_point deadline);

// Opens a non-blocking TCP connection to the first address that accepts.
// receiveBuffer > 0 sets SO_RCVBUF before connecting, so the window scale is right.
// A stop from the waiter ends the attempt (Stopped).
ConnectResult connectTcp(const std::vector<SocketAddress>& addresses, Waiter& waiter,
                         Waiter::Clock::time_point deadline, int receiveBuffer = 0);

// The remote address of a connected socket.
SocketAddress peerAddress(int fd);

}  // namespace quindo::engine
