#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/engine/EventSlices.h"

namespace quindo::engine {

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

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
    enum class Outcome { Connected, Refused, TimedOut, Stopped } outcome = Outcome::Refused;
    UniqueFd fd;
    std::string detail;  // the system's words for the last refusal
};

// Opens a non-blocking TCP connection to the first address that accepts.
// receiveBuffer > 0 sets SO_RCVBUF before connecting, so the window scale is right.
ConnectResult connectTcp(const std::vector<SocketAddress>& addresses, EventSlices& slices,
                         EventSlices::Clock::time_point deadline, bool stoppable, int receiveBuffer = 0);

// The remote address of a connected socket.
SocketAddress peerAddress(int fd);

}  // namespace quindo::engine
