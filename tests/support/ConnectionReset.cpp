/*
 * Lists this process's established TCP connections to the loopback address by probing its own open
 * descriptors, and resets one through the kernel's socket-diagnostics netlink interface.
 * loopbackConnections only reads; resetConnection sends one SOCK_DESTROY request naming the
 * server's end of the connection and waits up to 5 s for the kernel's acknowledgement.
 */
#include "tests/support/ConnectionReset.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quindo::testing {

std::vector<LoopbackConnection> loopbackConnections()
{
    std::vector<LoopbackConnection> found;
    std::error_code error;
    // The error_code form makes an unreadable directory give an empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // The iterator's own descriptor is listed too; it is no socket and fails the first check.
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{};
        sockaddr_in remote{};
        socklen_t localSize = sizeof local;
        socklen_t remoteSize = sizeof remote;
        int type = 0;
        socklen_t typeSize = sizeof type;
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        // Another thread may close or reuse the number meanwhile: every step only reads.
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM)
            continue;
        // IPv4 only: an IPv6 socket fails the family check.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET)
            continue;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0
            || remote.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
            continue;
        // Listening, closing and half-open sockets are skipped.
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) != 0 || info.tcpi_state != TCP_ESTABLISHED)
            continue;
        // Ports in host order: a control connection from 45000 to a server on 21000 gives {45000,
        // 21000}.
        found.push_back({ntohs(local.sin_port), ntohs(remote.sin_port)});
    }
    return found;
}

std::string resetConnection(const LoopbackConnection& connection)
{
    const int diag = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0)
        return std::string("no sock_diag socket: ") + std::strerror(errno);
    // Header and request lie back to back, sent as one message of nlmsg_len bytes.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DESTROY;
    // NLM_F_ACK asks the kernel for an error message even on success, carrying 0.
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // Every state is accepted; the socket is picked by its addresses and ports alone.
    message.request.idiag_states = ~0u;
    // The server's end: its port is the connection's remote one.
    message.request.id.idiag_sport = htons(connection.remotePort);
    // With {45000, 21000}: source port 21000, destination 45000.
    message.request.id.idiag_dport = htons(connection.localPort);
    // For IPv4 only the first word of each address is used.
    message.request.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    message.request.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    // No cookie: the kernel matches on the addresses and ports.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // nl_pid 0 addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::string reason;
    if (::sendto(diag, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        reason = std::string("SOCK_DESTROY not sent: ") + std::strerror(errno);
    } else {
        struct {
            nlmsghdr header;
            nlmsgerr error;
        } answer{};
        const timeval limit{5, 0};
        ::setsockopt(diag, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        // A timeout (-1) or a short message both count as no answer.
        if (::recv(diag, &answer, sizeof answer, 0) < static_cast<ssize_t>(sizeof answer.header))
            reason = "no answer to SOCK_DESTROY";
        // ENOENT: the connection ended on its own between the listing and the reset (its
        // peer was reset a moment before), which is what the reset was for.
        else if (answer.header.nlmsg_type == NLMSG_ERROR && answer.error.error != 0 && answer.error.error != -ENOENT)
            reason = std::string("SOCK_DESTROY refused (needs root and INET_DIAG_DESTROY): ")
                + std::strerror(-answer.error.error);
    }
    ::close(diag);
    // Empty when the kernel acknowledged the reset.
    return reason;
}

}  // namespace quindo::testing
