// A server, or a router's FTP helper on the path, that reads one command,
// answers it and drops whatever else came in that read: the first session
// finds out within a short wait and logs in again one command at a time, the
// known-servers file remembers it, and later sessions send one at a time
// from the start.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// The program's own reply time-out: a dropped command used to cost all of it, every time.
constexpr auto ReplyTimeout = 30s;
// What a first session to such a server may take, its one new login included.
constexpr auto FirstSessionBound = 10s;

const FaultRule OffersEpsvAndMdtm{.verb = "FEAT", .text = "211-Features:\r\n EPSV\r\n MDTM\r\n SIZE\r\n211 End"};
// RETR's 150 tells the size, as vsftpd's does: a batch's next file may then go out behind this one.
const FaultRule SizeIn150{.verb = "RETR", .text = "150 Opening BINARY mode data connection (5 bytes)."};

long usersIn(const Strings& sent)
{
    return std::count_if(sent.begin(), sent.end(), [](const std::string& line) { return line.starts_with("USER "); });
}

struct OperationCase {
    const char* name;
    bool tls;
    std::function<bool(ClientUnderTest&)> operation;
};

bool batch(ClientUnderTest& client)
{
    client.ftp.AnnounceNextGet("b");
    bool ok = client.ftp.GetFile("a", "a");
    client.ftp.AnnounceNextGet("c");
    ok = client.ftp.GetFile("b", "b") && ok;
    return client.ftp.GetFile("c", "c") && ok;
}

class ServerThatDropsPipelinedCommands : public ::testing::TestWithParam<OperationCase> {
protected:
    ServerThatDropsPipelinedCommands()
    {
        server.discardPipelined();
        server.add(OffersEpsvAndMdtm);
        server.add(SizeIn150);
        for (const char* name : {"a", "b", "c"})
            server.setFile(name, std::string(5, name[0]));
        server.setListing("-rw-r--r-- 1 u g 5 Jan  1 00:00 a\r\n");
    }

    // One session: connect, the operation, disconnect; how long the first two took.
    Clock::duration session(const char* which)
    {
        SCOPED_TRACE(which);
        ClientUnderTest client{server.port(), "alice", "secret", ReplyTimeout};
        if (GetParam().tls) {
            const std::string why = client.encryptWith(server);
            if (!why.empty()) {
                ADD_FAILURE() << why;
                return {};
            }
        }
        client.ftp.setKnownServersFile(known.string());
        const auto start = Clock::now();
        EXPECT_TRUE(client.connect()) << (client.descriptions.empty() ? "" : client.descriptions.back());
        EXPECT_TRUE(GetParam().operation(client)) << (client.descriptions.empty() ? "" : client.descriptions.back());
        const auto took = Clock::now() - start;
        EXPECT_TRUE(client.errors.empty()) << client.descriptions.front();
        EXPECT_TRUE(client.reconnections.empty()) << "found out while logging in, not by a later operation";
        client.ftp.Disconnect();
        EXPECT_TRUE(server.waitForDisconnect(2000));
        return took;
    }

    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    std::filesystem::path known = local.path() / "known-servers";
};

TEST_P(ServerThatDropsPipelinedCommands, IsFoundOutOnceAndThenSentOneCommandAtATime)
{
    const auto first = session("first");
    EXPECT_LT(first, FirstSessionBound);
    EXPECT_NE(local.read("known-servers").find("one-at-a-time"), std::string::npos) << local.read("known-servers");

    const std::size_t readsBefore = server.commandsByRead().size();
    const long usersBefore = usersIn(server.commands());
    const auto second = session("second");
    EXPECT_EQ(usersIn(server.commands()), usersBefore + 1) << "one login, no waiting for a dropped reply";
    const auto reads = server.commandsByRead();
    for (std::size_t i = readsBefore; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].size(), 1u) << reads[i].front() << " shared a read";
    using Ms = std::chrono::milliseconds;
    std::cout << "[ times    ] " << GetParam().name << ": first session "
              << std::chrono::duration_cast<Ms>(first).count() << " ms, second "
              << std::chrono::duration_cast<Ms>(second).count() << " ms\n";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ServerThatDropsPipelinedCommands,
    ::testing::Values(OperationCase{"login", false, [](ClientUnderTest&) { return true; }},
                      OperationCase{"login_tls", true, [](ClientUnderTest&) { return true; }},
                      OperationCase{"listing", false, [](ClientUnderTest& c) { return c.readListing().size() == 1; }},
                      OperationCase{"listing_tls", true,
                                    [](ClientUnderTest& c) { return c.readListing().size() == 1; }},
                      OperationCase{"download", false, [](ClientUnderTest& c) { return c.ftp.GetFile("a", "a"); }},
                      OperationCase{"download_tls", true, [](ClientUnderTest& c) { return c.ftp.GetFile("a", "a"); }},
                      OperationCase{"batch", false, batch}, OperationCase{"batch_tls", true, batch}),
    [](const auto& info) { return std::string(info.param.name); });

// A router that starts dropping commands in mid-session (its FTP helper
// reloaded, say): the operation that lost a reply logs in again one command
// at a time and runs again, and the server is remembered as such.
TEST(ServerThatStartsDroppingPipelinedCommands, TheOperationLogsInAgainOneAtATimeAndSucceeds)
{
    ScriptedFtpServer server;
    server.add(OffersEpsvAndMdtm);
    server.add(SizeIn150);
    server.setFile("a", "aaaaa");
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    const auto known = local.path() / "known-servers";
    ClientUnderTest client{server.port(), "alice", "secret", ReplyTimeout};
    client.ftp.setKnownServersFile(known.string());
    ASSERT_TRUE(client.connect());
    server.discardPipelined();
    const auto start = Clock::now();
    EXPECT_TRUE(client.ftp.GetFile("a", "a")) << client.descriptions.back();
    EXPECT_LT(Clock::now() - start, FirstSessionBound);
    EXPECT_EQ(local.read("a"), "aaaaa");
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
    EXPECT_NE(local.read("known-servers").find("one-at-a-time"), std::string::npos);
    const std::size_t readsBefore = server.commandsByRead().size();
    EXPECT_TRUE(client.ftp.GetFile("a2", "a"));
    const auto reads = server.commandsByRead();
    for (std::size_t i = readsBefore; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].size(), 1u) << reads[i].front() << " shared a read";
}

}  // namespace
}  // namespace quindo::testing
