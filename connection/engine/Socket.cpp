/*
 * Resolves a host into addresses with the port set, then connects a non-blocking TCP socket by
 * trying each address in turn. startConnect begins the connect, and finishConnect waits through
 * the Waiter for the socket to become writable and reads the outcome. connectTcp moves on only
 * after a refusal, so a time-out or a stop ends the whole attempt.
 */
#include "connection/engine/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"

namespace quindo::engine {

void SocketAddress::setPort(std::uint16_t port)
{
    // Any family other than IPv6 is written as IPv4.
    if (storage.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(port);
    } else {
        reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(port);
    }
}

std::string SocketAddress::text() const
{
    char host[INET6_ADDRSTRLEN] = "?";
    std::uint16_t port = 0;
    if (storage.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
        ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
        return std::string("[") + host + "]:" + std::to_string(port);
    }
    const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
    ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

Resolver systemResolver()
{
    return [](const std::string& host, std::uint16_t port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // No service is passed; the port is set on each address afterwards.
        const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (rc != 0) {
            throw FtpFailure(FtpError::HostNotResolved, "cannot resolve host " + host + ": " + ::gai_strerror(rc));
        }
        std::vector<SocketAddress> addresses;
        for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
            // An entry larger than sockaddr_storage would not fit the copy, so it is skipped.
            if (ai->ai_addrlen > sizeof(sockaddr_storage))
                continue;
            SocketAddress address;
            std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
            address.length = ai->ai_addrlen;
            address.setPort(port);
            addresses.push_back(address);
        }
        ::freeaddrinfo(found);
        // If every entry was skipped, this is reported like a failed lookup.
        if (addresses.empty())
            throw FtpFailure(FtpError::HostNotResolved, "no address for host " + host);
        return addresses;
    };
}

ConnectResult startConnect(const SocketAddress& address, int receiveBuffer)
{
    ConnectResult result;
    result.outcome = ConnectResult::Outcome::Refused;
    // Non-blocking from the start, so connect returns EINPROGRESS instead of waiting.
    UniqueFd fd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!fd) {
        result.detail = std::strerror(errno);
        return result;
    }
    // A size of 0 or less leaves the system's default.
    if (receiveBuffer > 0) {
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    // Set before the handshake, so that the first segment after it already goes out at once.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A connect can finish at once. EINPROGRESS means the outcome comes later through
    // finishConnect, and any other error refuses this address with its text.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
        result.outcome = ConnectResult::Outcome::Connected;
    } else if (errno == EINPROGRESS) {
        result.outcome = ConnectResult::Outcome::Pending;
    } else {
        result.detail = address.text() + ": " + std::strerror(errno);
        return result;
    }
    // The descriptor is kept for both Connected and Pending; a refusal returns without one.
    result.fd = std::move(fd);
    return result;
}

ConnectResult finishConnect(int fd, const SocketAddress& address, Waiter& waiter, Waiter::Clock::time_point deadline)
{
    ConnectResult result;
    // Writable means the connect has ended either way; SO_ERROR tells which.
    switch (waiter.waitFor(fd, POLLOUT, deadline)) {
    case Waiter::Wait::TimedOut:
        result.outcome = ConnectResult::Outcome::TimedOut;
        result.detail = address.text();
        return result;
    case Waiter::Wait::Stopped: result.outcome = ConnectResult::Outcome::Stopped; return result;
    case Waiter::Wait::Ready: break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    // A nonzero SO_ERROR such as ECONNREFUSED counts as a refusal, so connectTcp tries the next
    // address.
    if (error != 0) {
        result.outcome = ConnectResult::Outcome::Refused;
        result.detail = address.text() + ": " + std::strerror(error);
        return result;
    }
    result.outcome = ConnectResult::Outcome::Connected;
    return result;
}

ConnectResult connectTcp(const std::vector<SocketAddress>& addresses, Waiter& waiter,
                         Waiter::Clock::time_point deadline, int receiveBuffer)
{
    ConnectResult result;
    for (const auto& address : addresses) {
        result = startConnect(address, receiveBuffer);
        if (result.outcome == ConnectResult::Outcome::Pending) {
            // The descriptor is taken out before finishConnect overwrites result, and it is put
            // back only on success.
            UniqueFd fd = std::move(result.fd);
            result = finishConnect(fd.get(), address, waiter, deadline);
            if (result.outcome == ConnectResult::Outcome::Connected)
                result.fd = std::move(fd);
        }
        // All addresses share one deadline, so a later address gets only the time left. Connected,
        // TimedOut and Stopped end the loop.
        if (result.outcome != ConnectResult::Outcome::Refused)
            return result;
    }
    // An empty list also ends here, as Refused with no detail.
    result.outcome = ConnectResult::Outcome::Refused;
    return result;
}

SocketAddress peerAddress(int fd)
{
    SocketAddress address;
    // getpeername takes the buffer's size in and writes the address's length back.
    address.length = sizeof address.storage;
    // A failure here means the control socket has no peer any more, reported as NotConnected.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0) {
        throw FtpFailure(FtpError::NotConnected,
                         std::string("the control connection is gone: ") + std::strerror(errno));
    }
    return address;
}

}  // namespace quindo::engine
