// The trace of a session against the scripted server: the dialogue, the
// state changes, the data connections, a new login after the server closed
// the session and an abort, in the order they happened, and never the password.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/Trace.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// A distinctive password, so that the final search of the whole trace file can show it never
// appears. The login itself must be traced as "PASS ****".
constexpr char Password[] = "pw-only-in-memory";

// Each test gets its own trace file under a fresh temporary directory: SetUp starts tracing there
// and TearDown stops it. The tests stop tracing themselves before reading the file, so TearDown's
// stop comes after one.
class SessionTrace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine::trace::start(traceDir_.path() / "trace")); }
    void TearDown() override { engine::trace::stop(); }

    // Each fragment after the one before it; the first missing one, or "" when all are there.
    std::string missingInOrder(const Strings& fragments)
    {
        // Each fragment is searched from where the previous match ended, so fragments must appear
        // in the given order without overlapping, and anything between them is ignored. With text
        // "ab cd" and {"cd", "ab"}, "cd" is found at 3 and the search for "ab" starts at 5 and
        // fails. The result is then "ab" followed by the whole trace, which gtest prints on
        // failure.
        const std::string text = traceDir_.read("trace");
        std::size_t at = 0;
        for (const auto& fragment : fragments) {
            at = text.find(fragment, at);
            if (at == std::string::npos)
                return fragment + "\nin:\n" + text;
            // Skipping past the match keeps one line from satisfying two fragments, so the two ">
            // PASS ****" entries need two logins.
            at += fragment.size();
        }
        return {};
    }

    TempDir traceDir_{"quindo-trace"};
    TempDir local_{"quindo-local"};
    CurrentDirectory inLocal_{local_.path()};
    // Members are built in declaration order: the server comes before client_, which takes
    // server_.port(). inLocal_ makes local_ the working directory for the downloaded file.
    ScriptedFtpServer server_;
    ClientUnderTest client_{server_.port(), "alice", Password};
};

TEST_F(SessionTrace, ShowsTheDialogueTheDataConnectionsAndANewLoginButNeverThePassword)
{
    server_.setListing("-rw-r--r-- 1 u g 5 Jan  1 00:00 f\r\n");
    server_.setFile("f", "hello");
    ASSERT_TRUE(client_.connect());
    EXPECT_EQ(client_.readListing().size(), 1u);
    ASSERT_TRUE(client_.ftp.GetFile("f", "f"));
    // After the server drops the session, the short sleep lets the drop happen before MKD, which
    // the expected trace shows going through a new login.
    server_.dropSession();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(client_.ftp.MakeDirectory("after"));
    client_.ftp.Disconnect();
    engine::trace::stop();

    // Fragments such as " opened" and " closed after 5 bytes" match the ends of lines whose
    // address and port vary; 5 bytes is the length of "hello".
    EXPECT_EQ(missingInOrder({"* state: Disconnected -> Connecting",
                              "> USER alice",
                              "> PASS ****",
                              "* state: Connecting -> Idle",
                              "> EPSV",
                              "* data: EPSV 127.0.0.1:",
                              " opened",
                              "* state: Idle -> Listing",
                              "* data: the listing ended",
                              "* state: Listing -> Idle",
                              "* state: Idle -> Transferring",
                              "> RETR f",
                              " closed after 5 bytes",
                              "* state: Transferring -> Idle",
                              "* state: Idle -> Disconnected",
                              "* login: again after",
                              "* state: Disconnected -> Connecting",
                              "> PASS ****",
                              "> MKD after",
                              "> QUIT",
                              "* state: Idle -> Disconnected"}),
              "");
    EXPECT_EQ(traceDir_.read("trace").find(Password), std::string::npos);
}

TEST_F(SessionTrace, ShowsACancelledTransfersDroppedConnectionAndItsAbort)
{
    server_.setFile("f", std::string(100000, 'x'));
    // RETR data stalls after 1000 bytes, so the cancel comes while the data connection is open.
    // The trace must show it dropped, then ABOR and NOOP, the abort settled and the state back to
    // Idle.
    server_.add({.verb = "RETR", .action = FaultRule::StallData, .bytes = 1000});
    ASSERT_TRUE(client_.connect());
    client_.onHook = [this] {
        // Once bytes have come, so that the data connection is there to drop.
        if (!client_.percents.empty() && client_.percents.back() >= 1)
            client_.ftp.CancelStepOne();
    };
    EXPECT_FALSE(client_.ftp.GetFile("f", "f"));
    EXPECT_EQ(client_.lastError(), FtpError::Cancelled);
    EXPECT_TRUE(client_.ftp.IsConnected());
    engine::trace::stop();

    EXPECT_EQ(missingInOrder({"> RETR f", "* data: EPSV 127.0.0.1:", " dropped", "> ABOR", "> NOOP",
                              "* abort: taken, the session is in step", "* state: Transferring -> Idle"}),
              "");
}

TEST_F(SessionTrace, ShowsTheStepToActiveModeAndWhichCommandNamedEachAddress)
{
    server_.setListing("-rw-r--r-- 1 u g 5 Jan  1 00:00 f\r\n");
    server_.add({.verb = "EPSV", .action = FaultRule::PassiveRefused});
    ASSERT_TRUE(client_.connect());
    EXPECT_EQ(client_.readListing().size(), 1u);
    server_.add({.verb = "EPRT", .text = "502 EPRT not implemented."});
    EXPECT_EQ(client_.readListing().size(), 1u);
    engine::trace::stop();

    EXPECT_EQ(
        missingInOrder({"> EPSV", "* data: EPSV 127.0.0.1:", " failed, active mode from now on", "> EPRT |1|127.0.0.1|",
                        "> LIST", "* data: EPRT 127.0.0.1:", " opened", "* data: the listing ended",
                        "> EPRT |1|127.0.0.1|", "> PORT 127,0,0,1,", "> LIST", "* data: PORT 127.0.0.1:", " opened"}),
        "");
}

}  // namespace
}  // namespace quindo::testing
