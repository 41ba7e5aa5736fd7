/*
 * Finds free blocks of loopback ports by trial binds and checks a port for a listener by a trial
 * connect. Each probe opens and closes its own socket, so a port found free may be taken by
 * another process before the caller binds it.
 */
#include "tests/support/LoopbackPorts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <stdexcept>

namespace quindo::testing {

namespace {

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool bindable(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = loopback(port);
    const bool ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

std::uint16_t freeLoopbackPortBlock(int count)
{
    std::random_device seed;
    std::mt19937 random(seed());
    // The upper bound keeps the whole block at or below 32000: count 9 gives a first port from
    // 20000 to 31991.
    std::uniform_int_distribution<int> base(20000, 32000 - count);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto first = static_cast<std::uint16_t>(base(random));
        bool all = true;
        // Stops at the first busy port; 200 random blocks are tried before giving up.
        for (int i = 0; i < count && all; ++i)
            all = bindable(static_cast<std::uint16_t>(first + i));
        if (all)
            return first;
    }
    throw std::runtime_error("no free block of loopback ports");
}

bool acceptsConnections(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = loopback(port);
    // On loopback a port with no listener is refused at once, so this does not wait.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace quindo::testing
