// The listener of active mode beside a real control connection on each
// loopback family: what EPRT and PORT name, and the server's connection taken.
// (The scripted server, IPv4 only, covers the rest through whole sessions.)

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>

#include "connection/engine/ActiveListener.h"
#include "connection/engine/Socket.h"
#include "connection/engine/Waiter.h"
#include "core/FileDescriptor.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;

// One loopback family to test. eprtPrefix is the EPRT argument up to the port. portNamed tells
// whether PORT can name the address: PORT only has an IPv4 form.
struct Loopback {
    const char* name;
    int family;
    const char* host;
    const char* eprtPrefix;
    bool portNamed;
};

// Lets gtest print a row by its name in failure messages.
void PrintTo(const Loopback& row, std::ostream* out)
{
    *out << row.name;
}

engine::SocketAddress addressOf(int family, const char* host)
{
    engine::SocketAddress address;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address.storage);
        a->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, host, &a->sin6_addr);
        address.length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address.storage);
        a->sin_family = AF_INET;
        ::inet_pton(AF_INET, host, &a->sin_addr);
        address.length = sizeof(sockaddr_in);
    }
    return address;
}

engine::SocketAddress localAddress(int fd)
{
    engine::SocketAddress address;
    // getsockname reads length as the buffer's size and writes back the address's actual length.
    address.length = sizeof address.storage;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address.storage), &address.length);
    return address;
}

// A blocking connection to address; on loopback the handshake completes at once.
UniqueFd connectTo(const engine::SocketAddress& address)
{
    UniqueFd fd(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // On failure the empty descriptor is returned, so the caller's ASSERT_TRUE fails.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0)
        fd.reset();
    return fd;
}

class ActiveListenerOn : public ::testing::TestWithParam<Loopback> { };

TEST_P(ActiveListenerOn, NamesTheControlConnectionsLocalAddressAndTakesTheServersConnection)
{
    const Loopback& row = GetParam();
    engine::SocketAddress serverAddress = addressOf(row.family, row.host);
    UniqueFd server(::socket(row.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(server.get(), reinterpret_cast<const sockaddr*>(&serverAddress.storage), serverAddress.length), 0)
        << row.host << ": " << std::strerror(errno);
    ASSERT_EQ(::listen(server.get(), 1), 0);
    // The server never accepts; the listen backlog is enough for this connect to finish. control
    // then serves as the control connection, whose local address the listener uses.
    const UniqueFd control = connectTo(localAddress(server.get()));
    ASSERT_TRUE(control);

    engine::ActiveListener listener(control.get());
    const std::string eprt = engine::eprtArgument(listener.address());
    ASSERT_TRUE(eprt.starts_with(row.eprtPrefix)) << eprt;
    const std::string port = eprt.substr(std::strlen(row.eprtPrefix), eprt.size() - std::strlen(row.eprtPrefix) - 1);
    EXPECT_GT(std::stoi(port), 0) << eprt;
    EXPECT_TRUE(eprt.ends_with("|")) << eprt;
    EXPECT_EQ(engine::portArgument(listener.address()).has_value(), row.portNamed);

    // Plays the server opening the data connection to the port that EPRT or PORT named.
    const UniqueFd fromServer = connectTo(listener.address());
    ASSERT_TRUE(fromServer);
    engine::Waiter waiter;
    const UniqueFd taken =
        listener.accept(engine::peerAddress(control.get()), waiter, engine::Waiter::Clock::now() + 2s);
    ASSERT_TRUE(taken);
    // The accepted socket's peer is fromServer's local end, so listener returned that very
    // connection.
    EXPECT_EQ(engine::peerAddress(taken.get()).text(), localAddress(fromServer.get()).text());
}

// The last argument names each instance after its row, for example
// "Families/ActiveListenerOn.…/ipv6".
INSTANTIATE_TEST_SUITE_P(Families, ActiveListenerOn,
                         ::testing::Values(Loopback{"ipv4", AF_INET, "127.0.0.1", "|1|127.0.0.1|", true},
                                           Loopback{"ipv6", AF_INET6, "::1", "|2|::1|", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quindo::testing
