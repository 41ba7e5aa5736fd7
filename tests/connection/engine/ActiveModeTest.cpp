// Active mode (RFC 2428 EPRT, RFC 959 PORT) when passive mode cannot work:
// EPSV and PASV refused, or a passive port that a firewall rejects or drops.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/VsftpdServer.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string ListingLine = "-rw-r--r-- 1 u g 5 Jan 1 00:00 a\r\n";
const std::string FeatWithEpsv = "211-Features:\r\n AUTH TLS\r\n UTF8\r\n EPSV\r\n SIZE\r\n211 End";

std::string firstWords(const ClientUnderTest& client)
{
    return client.descriptions.empty() ? std::string() : client.descriptions.front();
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The dialogue with the addresses of EPRT and PORT left out; each must name
// the control connection's local address (127.0.0.1) and a port.
Strings withoutAddresses(const Strings& lines)
{
    Strings verbs;
    for (const std::string& line : lines) {
        const bool eprt = line.starts_with("EPRT ");
        const bool port = line.starts_with("PORT ");
        if (eprt) {
            EXPECT_TRUE(line.starts_with("EPRT |1|127.0.0.1|") && line.ends_with("|")) << line;
        }
        if (port) {
            EXPECT_TRUE(line.starts_with("PORT 127,0,0,1,")) << line;
        }
        verbs.push_back(eprt || port ? line.substr(0, 4) : line);
    }
    return verbs;
}

void refusePassive(ScriptedFtpServer& server)
{
    server.add({.verb = "EPSV", .text = "500 EPSV not understood."});
    server.add({.verb = "PASV", .text = "502 Passive mode disabled."});
}

struct FallbackRow {
    const char* name;
    std::function<void(ScriptedFtpServer&)> script;
    // The listing's commands ("login" for a new login, with the reconnection
    // events it raises); then each later data command goes straight to mode.
    Strings listing;
    const char* mode;
};

void PrintTo(const FallbackRow& row, std::ostream* out)
{
    *out << row.name;
}

class ActiveFallback : public ::testing::TestWithParam<FallbackRow> { };

TEST_P(ActiveFallback, ListingGetAndPutWorkAndLaterDataCommandsGoStraightToIt)
{
    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal(local.path());
    server.setListing(ListingLine);
    server.setFile("a", "alpha");
    local.write("up", "uploaded bytes");
    GetParam().script(server);
    // A reply time-out of 20 s: a wait for it would show in the time the calls take.
    ClientUnderTest client(server.port(), "alice", "secret", 20s);
    ASSERT_TRUE(client.connect());

    const auto start = Clock::now();
    EXPECT_EQ(client.readListing(), Strings{ListingLine});
    EXPECT_TRUE(client.ftp.GetFile("a", "a"));
    EXPECT_TRUE(client.ftp.PutFile("up", "up"));
    EXPECT_LT(secondsSince(start), 10.0) << "the reply time-out is 20 s";
    EXPECT_TRUE(client.errors.empty()) << firstWords(client);
    EXPECT_EQ(local.read("a"), "alpha");
    EXPECT_EQ(server.storedFile("up"), "uploaded bytes");
    EXPECT_FALSE(hasTempFiles(local.path()));

    Strings expected;
    bool newLogin = false;
    for (const std::string& line : GetParam().listing) {
        newLogin = newLogin || line == "login";
        if (line == "login")
            expected.insert(expected.end(), LoginDialogue.begin(), LoginDialogue.end());
        else
            expected.push_back(line);
    }
    for (const char* line : {"TYPE I", GetParam().mode, "RETR a", GetParam().mode, "STOR .up.quindo-part-*",
                             "SIZE .up.quindo-part-*", "RNFR .up.quindo-part-*", "RNTO up"})
        expected.push_back(line);
    EXPECT_EQ(maskTemporaryNames(withoutAddresses(afterLogin(server))), expected);
    EXPECT_EQ(client.reconnections, newLogin ? (std::vector<bool>{true, false}) : std::vector<bool>{});
}

INSTANTIATE_TEST_SUITE_P(
    PassiveCannotWork, ActiveFallback,
    ::testing::Values(
        FallbackRow{"epsv_and_pasv_refused", refusePassive, {"EPSV", "PASV", "EPRT", "LIST"}, "EPRT"},
        FallbackRow{"eprt_refused_too",
                    [](ScriptedFtpServer& s) {
                        refusePassive(s);
                        s.add({.verb = "EPRT", .text = "500 EPRT not understood."});
                    },
                    {"EPSV", "PASV", "EPRT", "PORT", "LIST"},
                    "PORT"},
        FallbackRow{"passive_port_refuses",
                    [](ScriptedFtpServer& s) { s.add({.verb = "EPSV", .action = FaultRule::PassiveRefused}); },
                    {"EPSV", "EPRT", "LIST"},
                    "EPRT"},
        FallbackRow{"pasv_port_refuses",
                    [](ScriptedFtpServer& s) {
                        s.add({.verb = "EPSV", .text = "500 EPSV not understood."});
                        s.add({.verb = "PASV", .action = FaultRule::PassiveRefused});
                    },
                    {"EPSV", "PASV", "EPRT", "LIST"},
                    "EPRT"},
        FallbackRow{"passive_port_never_answers",
                    [](ScriptedFtpServer& s) { s.add({.verb = "EPSV", .action = FaultRule::PassiveSilent}); },
                    {"EPSV", "EPRT", "LIST"},
                    "EPRT"},
        // EPSV in the feature list: the listing goes out right behind EPSV and
        // is aborted once its connection cannot be made. This server, as
        // vsftpd, reads no command while it waits for the connection: the
        // session is closed at once and the listing runs again after a new login.
        FallbackRow{"listed_epsv_port_never_answers",
                    [](ScriptedFtpServer& s) {
                        s.add({.verb = "FEAT", .text = FeatWithEpsv});
                        s.add({.verb = "EPSV", .action = FaultRule::PassiveSilent});
                    },
                    {"EPSV", "LIST", "ABOR", "NOOP", "login", "EPRT", "LIST"},
                    "EPRT"},
        FallbackRow{"listed_epsv_port_refuses",
                    [](ScriptedFtpServer& s) {
                        s.add({.verb = "FEAT", .text = FeatWithEpsv});
                        s.add({.verb = "EPSV", .action = FaultRule::PassiveRefused});
                    },
                    {"EPSV", "LIST", "ABOR", "NOOP", "EPRT", "LIST"},
                    "EPRT"}),
    [](const auto& info) { return info.param.name; });

// Only the server may connect: anyone else is turned away and the wait goes on.
TEST(ActiveMode, AConnectionFromAnotherAddressIsClosedAndTheServersIsTaken)
{
    ScriptedFtpServer server;
    refusePassive(server);
    server.setListing(ListingLine);
    server.add({.verb = "LIST", .times = 1, .action = FaultRule::DataFromElsewhere, .text = "127.0.0.2"});
    ClientUnderTest client(server.port(), "alice", "secret", 10s);
    ASSERT_TRUE(client.connect());
    EXPECT_EQ(client.readListing(), Strings{ListingLine});
    EXPECT_EQ(server.turnedAway(), 1u);
    EXPECT_TRUE(client.errors.empty()) << firstWords(client);
}

TEST(ActiveMode, AConnectionOnlyFromAnotherAddressFailsAndTheSessionGoesOn)
{
    ScriptedFtpServer server;
    refusePassive(server);
    server.setListing(ListingLine);
    server.add({.verb = "LIST", .times = 1, .action = FaultRule::DataOnlyFromElsewhere, .text = "127.0.0.2"});
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.readListing().empty());
    EXPECT_NE(client.lastError(), 0);
    EXPECT_EQ(server.turnedAway(), 1u);
    EXPECT_TRUE(client.ftp.MakeDirectory("after")) << "the session is in step";
    EXPECT_EQ(client.readListing(), Strings{ListingLine});
}

TEST(ActiveMode, CancelWhileAwaitingTheServersConnectionEndsWithinASecond)
{
    ScriptedFtpServer server;
    refusePassive(server);
    server.setFile("f", "content");
    server.add({.verb = "RETR", .times = 1, .action = FaultRule::DataOnlyFromElsewhere, .text = "127.0.0.2"});
    TempDir local;
    CurrentDirectory inLocal(local.path());
    ClientUnderTest client(server.port(), "alice", "secret", 20s);
    ASSERT_TRUE(client.connect());
    Clock::time_point cancelledAt{};
    client.onHook = [&] {
        if (cancelledAt == Clock::time_point{} && server.turnedAway() == 1) {
            cancelledAt = Clock::now();
            client.ftp.CancelStepOne();
        }
    };
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    ASSERT_NE(cancelledAt, Clock::time_point{});
    EXPECT_LT(secondsSince(cancelledAt), 1.0);
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    EXPECT_FALSE(hasTempFiles(local.path()));
    client.onHook = {};
    EXPECT_TRUE(client.ftp.GetFile("f", "f")) << firstWords(client);
    EXPECT_EQ(local.read("f"), "content");
}

// Under PROT P the accepted connection is protected as a passive one: the
// client is still the TLS client (RFC 4217), after the 1xx.
TEST(ActiveMode, AListingUnderTlsIsEncrypted)
{
    ScriptedFtpServer server;
    ClientUnderTest client(server.port(), "alice", "secret", 10s);
    const std::string unavailable = client.encryptWith(server);
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    refusePassive(server);
    server.setListing(ListingLine);
    ASSERT_TRUE(client.connect()) << firstWords(client);
    ASSERT_TRUE(client.ftp.IsEncrypted());
    EXPECT_EQ(client.readListing(), Strings{ListingLine});
    EXPECT_EQ(client.readListing(), Strings{ListingLine});
    EXPECT_TRUE(client.errors.empty()) << firstWords(client);
    EXPECT_EQ(server.failedHandshakes(), 0u);
    const Strings sent = server.commands();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "PROT P"), sent.end());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "LIST"), 2);
}

// Once a passive connection has worked in the session, a passive port that
// fails is the server's trouble of the moment: reported, and passive mode kept.
TEST(ActiveMode, APassivePortThatFailsAfterPassiveModeWorkedIsReported)
{
    ScriptedFtpServer server;
    server.setFile("a", "alpha");
    TempDir local;
    CurrentDirectory inLocal(local.path());
    ClientUnderTest client(server.port(), "alice", "secret", 10s);
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.GetFile("a", "a"));
    server.add({.verb = "EPSV", .times = 1, .action = FaultRule::PassiveRefused});
    EXPECT_FALSE(client.ftp.GetFile("b", "a"));
    EXPECT_EQ(client.lastError(), FtpError::DataConnectionFailed);
    EXPECT_TRUE(client.ftp.GetFile("c", "a")) << firstWords(client);
    EXPECT_EQ(local.read("c"), "alpha");
    for (const std::string& line : server.commands()) {
        EXPECT_FALSE(line.starts_with("EPRT") || line.starts_with("PORT")) << line;
    }
}

// What a session learned goes with it: the next one tries passive mode again.
TEST(ActiveMode, ANewSessionTriesPassiveModeAgain)
{
    ScriptedFtpServer server;
    server.add({.verb = "EPSV", .times = 1, .action = FaultRule::PassiveRefused});
    server.setListing(ListingLine);
    ClientUnderTest client(server.port(), "alice", "secret", 10s);
    ASSERT_TRUE(client.connect());
    EXPECT_EQ(client.readListing(), Strings{ListingLine});
    EXPECT_TRUE(client.ftp.Disconnect());
    ASSERT_TRUE(client.connect());
    EXPECT_EQ(client.readListing(), Strings{ListingLine});
    const Strings sent = server.commands();
    EXPECT_EQ(withoutAddresses(Strings(sent.end() - 2, sent.end())), (Strings{"EPSV", "LIST"}));
}

// vsftpd with passive mode disabled refuses EPSV and PASV and takes EPRT,
// connecting from its own address as a real server does; with TLS required
// for data too, the accepted connection is protected, resuming the session
// (vsftpd's require_ssl_reuse).
TEST(ActiveModeRealServer, VsftpdWithoutPassiveModeListsGetsAndPuts)
{
    for (const std::string tlsName : {"", "localhost"}) {
        SCOPED_TRACE(tlsName.empty() ? "plain" : "tls");
        TempDir remote("quindo-served");
        remote.write("a", "alpha");
        VsftpdServer server(remote.path(), tlsName, 120, false);
        const auto& reason = server.unavailableReason();
        if (!reason.empty() && runningInCi())
            FAIL() << reason;
        if (!reason.empty())
            GTEST_SKIP() << reason;
        TempDir local;
        CurrentDirectory inLocal(local.path());
        local.write("up", "uploaded bytes");
        ClientUnderTest client(server.port(), VsftpdServer::User, VsftpdServer::Password, 10s);
        if (!tlsName.empty())
            client.trustCertificate(server.certificate().string());
        ASSERT_TRUE(client.connect()) << firstWords(client);
        EXPECT_EQ(client.ftp.IsEncrypted(), !tlsName.empty());

        const Strings listing = client.readListing();
        ASSERT_EQ(listing.size(), 1u);
        EXPECT_TRUE(listing.front().ends_with(" a\r\n")) << listing.front();
        EXPECT_TRUE(client.ftp.GetFile("a", "a"));
        EXPECT_TRUE(client.ftp.PutFile("up", "up"));
        EXPECT_TRUE(client.errors.empty()) << firstWords(client);
        EXPECT_EQ(local.read("a"), "alpha");
        EXPECT_EQ(remote.read("up"), "uploaded bytes");
    }
}

}  // namespace
}  // namespace quindo::testing
