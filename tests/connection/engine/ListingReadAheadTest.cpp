// The worker reads a listing's next batch while the calling thread takes in
// the last one: whatever the calling thread does meanwhile (closes, another
// call, a disconnect, the component's end), no line is lost or reordered,
// every failure comes after the lines before it, and a server that stalls
// is never waited for by a caller that no longer wants its lines.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Far longer than any bound a test checks: a wait that is not stopped shows.
constexpr auto kIdleLimit = 60s;
constexpr auto kPrompt = 10s;

// Lines of about 45 bytes: 50,000 of them span many of the worker's 64 KiB reads.
Strings Lines(int count)
{
    Strings lines;
    for (int i = 0; i < count; ++i)
        lines.push_back("-rw-r--r-- 1 u g 1 Jan 1 00:00 file" + std::to_string(i) + "\r\n");
    return lines;
}

std::string Joined(const Strings& lines)
{
    std::string all;
    for (const auto& line : lines)
        all += line;
    return all;
}

std::string ReadOne(engine::FtpClient& ftp)
{
    ftp.ReadCount = 512;
    return ftp.ReadText();
}

// The pane's read loop over an open listing, with afterEach run after every line taken.
Strings ReadAll(engine::FtpClient& ftp, const std::function<void(const Strings&)>& afterEach)
{
    Strings read;
    for (;;) {
        std::string line = ReadOne(ftp);
        if (ftp.ReadCount == 0)
            return read;
        read.push_back(std::move(line));
        afterEach(read);
    }
}

class ListingReadAhead : public ::testing::Test {
protected:
    ListingReadAhead() { server.setListing(Joined(lines)); }

    const Strings lines = Lines(50000);
    ScriptedFtpServer server;
    std::unique_ptr<ClientUnderTest> client =
        std::make_unique<ClientUnderTest>(server.port(), "alice", "secret", kIdleLimit);
};

TEST_F(ListingReadAhead, EveryLineArrivesInOrderThroughManyBatches)
{
    ASSERT_TRUE(client->connect());
    EXPECT_EQ(client->readListing(), lines);
    EXPECT_TRUE(client->errors.empty());
    EXPECT_EQ(afterLogin(server), (Strings{"EPSV", "LIST"}));
}

// Each of these ends the caller's interest while the worker waits for a
// server that sends nothing more: it returns at once, not at the idle time-out.
TEST_F(ListingReadAhead, ACallerThatStopsReadingIsNotHeldByAStalledServer)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<ClientUnderTest>&)> stop;
        bool connectedAfter;
    };
    const std::vector<Case> cases{
        {"close", [](auto& client) { EXPECT_TRUE(client->ftp.CloseListing()); }, true},
        {"disconnect", [](auto& client) { EXPECT_TRUE(client->ftp.Disconnect()); }, false},
        {"component_ends", [](auto& client) { client.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The listing stops after its first 10,000 bytes; its data connection stays open and silent.
        server.add({.verb = "LIST", .times = 1, .action = FaultRule::StallData, .bytes = 10000});
        client = std::make_unique<ClientUnderTest>(server.port(), "alice", "secret", kIdleLimit);
        ASSERT_TRUE(client->connect());
        ASSERT_TRUE(client->ftp.OpenListing("", true));
        ASSERT_EQ(ReadOne(client->ftp), lines[0]);

        const auto start = Clock::now();
        c.stop(client);
        EXPECT_LT(Clock::now() - start, kPrompt);
        if (!client) {
            EXPECT_TRUE(server.waitForDisconnect(5000));
            continue;
        }
        EXPECT_EQ(client->ftp.IsConnected(), c.connectedAfter);
        EXPECT_EQ(ReadOne(client->ftp), "") << "nothing is left over for a later read";
        EXPECT_EQ(client->ftp.ReadCount, 0);
        EXPECT_TRUE(client->errors.empty()) << "the stop was asked for: " << client->descriptions.front();
        if (c.connectedAfter) {
            EXPECT_TRUE(client->ftp.MakeDirectory("after"));
            EXPECT_EQ(server.commands().back(), "MKD after") << "the session is in step";
        }
        client.reset();
        EXPECT_TRUE(server.waitForDisconnect(5000));
    }
}

// The lines before a broken data connection all arrive, and only then the failure.
TEST_F(ListingReadAhead, AFailureComesAfterEveryLineBeforeIt)
{
    constexpr std::size_t cut = 200000;
    server.add({.verb = "LIST", .action = FaultRule::DropData, .bytes = cut});
    ASSERT_TRUE(client->connect());
    ASSERT_TRUE(client->ftp.OpenListing("", true));
    const Strings read = ReadAll(client->ftp, [&](const Strings& taken) {
        EXPECT_TRUE(client->errors.empty()) << "a failure before line " << taken.size();
    });
    client->ftp.CloseListing();
    const Strings sent(lines.begin(), lines.begin() + static_cast<long>(read.size()));
    const std::size_t whole = Joined(sent).size();
    EXPECT_LE(whole, cut);
    EXPECT_GT(whole + lines[read.size()].size(), cut) << "every line that came whole was delivered";
    EXPECT_EQ(read, sent);
    EXPECT_EQ(client->errors, std::vector<std::int16_t>{FtpError::DataConnectionFailed});
}

// A call between two reads is refused as Busy, as it was before the worker
// read ahead, and the batch it waited for is still delivered after it.
TEST_F(ListingReadAhead, ACallBetweenTwoReadsIsBusyAndLosesNoLine)
{
    ASSERT_TRUE(client->connect());
    ASSERT_TRUE(client->ftp.OpenListing("", true));
    const Strings read = ReadAll(client->ftp, [&](const Strings& taken) {
        if (taken.size() == 1 || taken.size() == 20000) {
            EXPECT_FALSE(client->ftp.ChangeDirectory("elsewhere"));
        }
    });
    EXPECT_TRUE(client->ftp.CloseListing());
    EXPECT_EQ(read, lines);
    EXPECT_EQ(client->errors, std::vector<std::int16_t>(2, FtpError::Busy));
    EXPECT_EQ(afterLogin(server), (Strings{"EPSV", "LIST"}));
}

}  // namespace
}  // namespace quindo::testing
