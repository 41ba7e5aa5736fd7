// Commands sent ahead: they go out in the same write as the next command, and
// their replies are matched to them in order, whatever the server answers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/ControlConnection.h"
#include "connection/engine/FtpFailure.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using engine::ControlConnection;

// A control connection over a socket pair; the test plays the server on the other end.
class AheadCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        control.open(UniqueFd(ends[0]));
        server = UniqueFd(ends[1]);
    }

    std::string serverReads()
    {
        char buffer[4096];
        const auto n = ::recv(server.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    void serverSays(const std::string& text)
    {
        ASSERT_EQ(::send(server.get(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    }

    ControlConnection::Deadline soon() const { return ControlConnection::Deadline::clock::now() + 2s; }

    engine::Waiter waiter;
    ControlConnection control{waiter};
    UniqueFd server;
};

TEST_F(AheadCommands, GoOutInOneWriteAndTheirRepliesComeBackInOrder)
{
    control.sendAhead("PBSZ 0");
    control.sendAhead("PROT P");
    control.send("PWD", soon());
    EXPECT_EQ(serverReads(), "PBSZ 0\r\nPROT P\r\nPWD\r\n");
    serverSays("200 PBSZ=0\r\n200 Protection set\r\n257 \"/\"\r\n");
    EXPECT_EQ(control.readReply(soon()).code, 257);
    EXPECT_NO_THROW(control.expectAheadPositive());
    EXPECT_EQ(control.takeAheadReply()->text, "200 Protection set");
    EXPECT_FALSE(control.takeAheadReply());
}

struct AheadRefusalCase {
    const char* name;
    std::string replies;
    std::int16_t code;  // of the failure thrown for the second command sent ahead; 0 for none
};

class AheadRefusals : public AheadCommands, public ::testing::WithParamInterface<AheadRefusalCase> { };

TEST_P(AheadRefusals, NameTheCommandTheyAnswer)
{
    const auto& row = GetParam();
    control.sendAhead("PBSZ 0");
    control.sendAhead("PROT P");
    control.send("PWD", soon());
    serverSays(row.replies);
    EXPECT_EQ(control.readReply(soon()).code, 257);
    control.expectAheadPositive();
    if (row.code == 0) {
        EXPECT_NO_THROW(control.expectAheadPositive());
        return;
    }
    try {
        control.expectAheadPositive();
        ADD_FAILURE() << "no failure thrown";
    } catch (const engine::FtpFailure& failure) {
        EXPECT_EQ(failure.code(), row.code);
        EXPECT_NE(std::string(failure.what()).find("PROT P"), std::string::npos) << failure.what();
    }
    // The session stays in step: the next command gets its own reply.
    control.send("NOOP", soon());
    serverSays("200 NOOP ok\r\n");
    EXPECT_EQ(control.readReply(soon()).code, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AheadRefusals,
    ::testing::Values(AheadRefusalCase{"accepted", "200 a\r\n200 b\r\n257 \"/\"\r\n", 0},
                      AheadRefusalCase{"refused", "200 a\r\n536 Not here\r\n257 \"/\"\r\n", FtpError::CommandRefused},
                      AheadRefusalCase{"temporarily", "200 a\r\n431 Later\r\n257 \"/\"\r\n", FtpError::CommandRefused},
                      AheadRefusalCase{"odd", "200 a\r\n331 What?\r\n257 \"/\"\r\n", FtpError::BadReply}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply that never comes names the command sent ahead that it was awaited for.
TEST_F(AheadCommands, ATimeOutNamesTheCommandSentAhead)
{
    control.sendAhead("FEAT");
    control.send("AUTH TLS", soon());
    try {
        control.readReply(ControlConnection::Deadline::clock::now() + 50ms);
        ADD_FAILURE() << "no failure thrown";
    } catch (const engine::FtpFailure& failure) {
        EXPECT_EQ(failure.code(), FtpError::TimedOut);
        EXPECT_NE(std::string(failure.what()).find("FEAT"), std::string::npos) << failure.what();
    }
}

// One at a time, a command held back goes out once the reply before it came, in a write of its own.
TEST_F(AheadCommands, OneAtATimeEachGoesOutAfterTheReplyBeforeIt)
{
    control.setOneAtATime(true);
    control.sendAhead("FEAT");
    control.send("AUTH TLS", soon());
    EXPECT_EQ(serverReads(), "FEAT\r\n");
    serverSays("211 End\r\n234 Go ahead\r\n");
    EXPECT_EQ(control.readReply(soon()).code, 234);
    EXPECT_EQ(serverReads(), "AUTH TLS\r\n");
    EXPECT_EQ(control.takeAheadReply()->code, 211);
}

// A server that answers the first command of a write and drops the rest is
// found out within a short wait, not the whole reply time-out.
TEST_F(AheadCommands, AReplyLostBehindAnotherCommandIsNotWaitedForLong)
{
    control.sendAhead("FEAT");
    control.send("AUTH TLS", soon());
    serverSays("211 End\r\n");
    const auto start = ControlConnection::Deadline::clock::now();
    try {
        control.readReply(start + 30s);
        ADD_FAILURE() << "no failure thrown";
    } catch (const engine::FtpFailure& failure) {
        EXPECT_EQ(failure.code(), FtpError::TimedOut);
        EXPECT_NE(std::string(failure.what()).find("AUTH TLS"), std::string::npos) << failure.what();
    }
    EXPECT_LT(ControlConnection::Deadline::clock::now() - start, 10s);
    EXPECT_TRUE(control.lostReplySentTogether());
    EXPECT_FALSE(control.isOpen());
}

}  // namespace
}  // namespace quindo::testing
