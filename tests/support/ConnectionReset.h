#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quindo::testing {

// A TCP connection of this process to 127.0.0.1.
struct LoopbackConnection {
    std::uint16_t localPort;
    std::uint16_t remotePort;
};

// This process's established TCP connections to 127.0.0.1 (the component's
// control and data connections to a test's server), read from its own sockets.
std::vector<LoopbackConnection> loopbackConnections();

// Resets a connection as a broken network does: the server's end is destroyed
// (the kernel's SOCK_DESTROY), its kernel sends a TCP reset, and both sides see
// the connection fail in whatever they were doing. Empty when done; otherwise
// why not (it takes CAP_NET_ADMIN, root in CI, and a kernel with INET_DIAG_DESTROY).
std::string resetConnection(const LoopbackConnection& connection);

}  // namespace quindo::testing
