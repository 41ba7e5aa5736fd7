// Every wait of a session has one deadline for its whole step and can be
// stopped from the window thread, whatever the server keeps sending.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// A bound that only proves "does not hang": the limit plus a generous margin for a loaded machine.
constexpr auto Margin = 3s;

// Elapsed steady-clock time as a double number of seconds, compared with the limit plus Margin
// converted the same way.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One flood scenario: name becomes the test name suffix, after is the command after which the
// server repeats line, and line is the 1xx reply it repeats.
struct FloodCase {
    const char* name;
    const char* after;  // "" for the greeting
    const char* line;
};

class PreliminaryFlood : public ::testing::TestWithParam<FloodCase> { };

// A server repeating 1xx replies (well inside the limit each time) must not restart the clock.
TEST_P(PreliminaryFlood, EndsWithTheTimeOutCodeWithinItsLimit)
{
    // With replies every 200 ms and a 1500 ms limit, about seven 1xx lines arrive before the
    // deadline. A clock restarted by each of them would never run out, and the call would run past
    // limit plus Margin.
    const auto limit = 1500ms;
    ScriptedFtpServer server;
    server.add({.verb = GetParam().after, .action = FaultRule::Flood, .text = GetParam().line, .intervalMs = 200});
    // For the greeting case the flood rule has an empty verb, and the greeting itself is also the
    // repeated 1xx line.
    if (std::string(GetParam().after).empty())
        server.setGreeting(GetParam().line);
    server.setFile("f", std::string(5000, 'f'));
    server.setListing("-rw-r--r-- 1 u g 1 Jan 1 00:00 a\r\n");
    TempDir local;
    CurrentDirectory inLocal(local.path());
    ClientUnderTest client(server.port(), "alice", "secret", limit);
    const std::string after = GetParam().after;

    auto start = Clock::now();
    if (after.empty()) {
        EXPECT_TRUE(client.ftp.Connect());
    } else {
        ASSERT_TRUE(client.connect());
        // The clock restarts after login, so only the flooded step is timed.
        start = Clock::now();
        if (after == "RETR") {
            EXPECT_FALSE(client.ftp.GetFile("f", "f"));
        } else {
            // The listing's one entry still arrives, yet the call must end with the time-out code
            // checked below.
            EXPECT_EQ(client.readListing().size(), 1u);
        }
    }
    EXPECT_EQ(client.lastError(), FtpError::TimedOut);
    EXPECT_LT(secondsSince(start), std::chrono::duration<double>(limit + Margin).count());
    EXPECT_FALSE(client.ftp.IsConnected()) << "a late reply would answer the wrong command";
    // Neither a temporary file nor a partial "f" may be left in the local directory after the
    // failed step.
    EXPECT_FALSE(hasTempFiles(local.path()));
    EXPECT_FALSE(std::filesystem::exists(local.path() / "f"));
}

// The lambda names each instance after FloodCase::name, e.g.
// Waits/PreliminaryFlood.EndsWithTheTimeOutCodeWithinItsLimit/greeting.
INSTANTIATE_TEST_SUITE_P(Waits, PreliminaryFlood,
                         ::testing::Values(FloodCase{"greeting", "", "120 Service ready in a while."},
                                           FloodCase{"after_retr_data", "RETR", "150 Still working."},
                                           FloodCase{"after_list_data", "LIST", "150 Still listing."}),
                         [](const auto& info) { return info.param.name; });

// Shared by the cancel tests: reply limits of 30 s leave the 1 s abort limit, plus Margin, as the
// bound the tests check. A call that ends within that bound has ended through the stop.
class StoppedTransfer : public ::testing::Test {
protected:
    // Long reply limits, so that only the stop can end a wait early; a short abort limit.
    StoppedTransfer()
    {
        engine::FtpSettings settings = quickSettings(30s);
        settings.abortTimeout = 1s;
        client.ftp.setSettings(settings);
    }

    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    ClientUnderTest client{server.port(), "alice", "secret", 30s};
};

// The last commands the server received.
Strings lastCommands(const ScriptedFtpServer& server, std::size_t count)
{
    // The tail of the server's command log. min keeps the start inside the vector when fewer
    // commands were sent, e.g. 3 sent and 5 asked gives all 3.
    const Strings all = server.commands();
    return Strings(all.end() - static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end());
}

Strings withNewLogin(Strings after)
{
    // The expected tail after a fresh login: the full LoginDialogue followed by the given
    // commands, compared with lastCommands of the same length.
    Strings all = LoginDialogue;
    all.insert(all.end(), after.begin(), after.end());
    return all;
}

TEST_F(StoppedTransfer, AbortAnsweredByEndlessRepliesIsGivenUpAndTheNextActionLogsInAgain)
{
    // RETR stalls after 1000 of 100000 bytes. ABOR is answered by 426 and then by 226 repeated
    // every 100 ms, so the abort never settles and the client must give it up within its 1 s
    // limit.
    server.setFile("f", std::string(100000, 'x'));
    server.add({.verb = "RETR", .action = FaultRule::StallData, .bytes = 1000});
    server.add({.verb = "ABOR", .text = "426 Transfer aborted."});
    server.add({.verb = "ABOR", .action = FaultRule::Flood, .text = "226 Abort successful.", .intervalMs = 100});
    // The old local copy must survive the cancelled download untouched.
    local.write("f", "old content");
    ASSERT_TRUE(client.connect());
    // The hook cancels once at least one percent has been reported, so data is flowing when the
    // stop comes.
    client.onHook = [&] {
        if (!client.percents.empty() && client.percents.back() >= 1)
            client.ftp.CancelStepOne();
    };
    const auto start = Clock::now();
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    EXPECT_LT(secondsSince(start), std::chrono::duration<double>(1s + Margin).count());
    EXPECT_EQ(local.read("f"), "old content");
    EXPECT_FALSE(hasTempFiles(local.path()));
    // The hook is cleared so no further cancel fires during the healing call.
    client.onHook = nullptr;
    EXPECT_TRUE(client.ftp.IsConnected()) << "closed underneath, healed by the next action";
    EXPECT_TRUE(client.ftp.MakeDirectory("after"));
    // The last commands must be a whole new login followed by MKD, since the given-up abort left
    // the connection closed underneath.
    EXPECT_EQ(lastCommands(server, LoginDialogue.size() + 1), withNewLogin({"MKD after"}));
}

// serverAnswersTheAbort picks between a RETR whose final reply is held and one whose 150 is
// followed by a flood of 150s.
struct FinalReplyCase {
    const char* name;
    bool serverAnswersTheAbort;
};

class CancelAtTheFinalReply : public StoppedTransfer, public ::testing::WithParamInterface<FinalReplyCase> { };

// All the data has arrived, the final reply does not come: cancel still ends the call at once.
TEST_P(CancelAtTheFinalReply, StopsTheWaitAndLeavesTheSessionUsableOrClosed)
{
    // The file is 1000 bytes, and the hook fires at 99 percent, when all data is in and only the
    // final reply is awaited. The cancelled flag keeps both stop steps from firing twice.
    server.setFile("f", std::string(1000, 'x'));
    if (GetParam().serverAnswersTheAbort) {
        server.add({.verb = "RETR", .action = FaultRule::HoldFinalReply});
    } else {
        server.add({.verb = "RETR", .action = FaultRule::Flood, .text = "150 Still working.", .intervalMs = 200});
    }
    ASSERT_TRUE(client.connect());
    bool cancelled = false;
    client.onHook = [&] {
        if (!cancelled && !client.percents.empty() && client.percents.back() == 99) {
            cancelled = true;
            client.ftp.CancelStepOne();
            client.ftp.CancelStepTwo();
        }
    };
    const auto start = Clock::now();
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    EXPECT_LT(secondsSince(start), std::chrono::duration<double>(1s + Margin).count());
    EXPECT_FALSE(std::filesystem::exists(local.path() / "f"));
    EXPECT_FALSE(hasTempFiles(local.path()));
    // When the server answers ABOR, the same session goes on: after the login come the transfer's
    // commands, ABOR, NOOP and MKD, with no new login in between.
    if (GetParam().serverAnswersTheAbort) {
        EXPECT_TRUE(client.ftp.MakeDirectory("after"));
        EXPECT_EQ(afterLogin(server), (Strings{"TYPE I", "SIZE f", "EPSV", "RETR f", "ABOR", "NOOP", "MKD after"}));
    } else {
        // Here the next action must begin with a whole new login, as the tail comparison checks.
        client.onHook = nullptr;
        EXPECT_TRUE(client.ftp.MakeDirectory("after")) << "a new login heals the session";
        EXPECT_EQ(lastCommands(server, LoginDialogue.size() + 1), withNewLogin({"MKD after"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, CancelAtTheFinalReply,
                         ::testing::Values(FinalReplyCase{"server_answers_the_abort", true},
                                           FinalReplyCase{"server_keeps_sending_1xx", false}),
                         [](const auto& info) { return info.param.name; });

// Pure-FTPd reads ABOR and drops the NOOP sent with it. ABOR's own replies
// settle the abort (426 for the transfer, then 226 for ABOR): the session is
// in step, and no new login follows.
TEST_F(StoppedTransfer, CancelWithTheNoopDroppedKeepsTheSessionInStep)
{
    server.setFile("f", std::string(100000, 'x'));
    server.add({.verb = "RETR", .action = FaultRule::StallData, .bytes = 1000});
    // An empty text makes the server send no reply to NOOP, as when the NOOP sent with ABOR is
    // dropped.
    server.add({.verb = "NOOP", .text = ""});
    ASSERT_TRUE(client.connect());
    client.onHook = [&] {
        if (!client.percents.empty() && client.percents.back() >= 1)
            client.ftp.CancelStepOne();
    };
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    client.onHook = nullptr;
    EXPECT_TRUE(client.ftp.MakeDirectory("after")) << client.descriptions.back();
    EXPECT_EQ(afterLogin(server), (Strings{"TYPE I", "SIZE f", "EPSV", "RETR f", "ABOR", "NOOP", "MKD after"}));
    // reconnections staying empty and a single USER line both show the session kept its first
    // login.
    EXPECT_TRUE(client.reconnections.empty());
    const Strings sent = server.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "USER alice"), 1) << "no new login";
}

// script adds the phase's own RETR rule to the server; reached decides, from inside the progress
// hook, whether that phase has come.
struct CancelPhaseCase {
    const char* name;
    std::function<void(ScriptedFtpServer&)> script;
    // Whether the phase has come, from the hook; retrSeen once the server has RETR.
    std::function<bool(const ClientUnderTest&, bool retrSeen)> reached;
};

class CancelWithTheAbortUnanswered : public StoppedTransfer, public ::testing::WithParamInterface<CancelPhaseCase> { };

// The server takes no command after RETR, ABOR included: in every phase the
// cancel ends the call within a second all the same (not the 5 s the abort
// may take after a failure), and the next action logs in again, back in the
// same directory, as after an idle drop.
TEST_P(CancelWithTheAbortUnanswered, ReturnsWithinASecondAndTheNextActionHeals)
{
    // The abort limit is raised to 5 s, so ending within a second shows the cancel does not wait
    // out the abort limit.
    engine::FtpSettings settings = quickSettings(30s);
    settings.abortTimeout = 5s;
    client.ftp.setSettings(settings);
    // The PWD rules are used once each in turn, then "/" for good. The new login sees "/" again,
    // so "/pub" at the end comes from the CWD /pub in the command tail.
    server.add({.verb = "PWD", .times = 1, .text = "257 \"/\""});
    server.add({.verb = "PWD", .times = 1, .text = "257 \"/pub\""});
    server.add({.verb = "PWD", .text = "257 \"/\""});
    server.setFile("f", std::string(100000, 'x'));
    std::atomic<bool> retrSeen{false};
    // The Run rule sets retrSeen on the server's thread while the hook reads it on the client's,
    // hence the atomic. The Deaf rule then makes the server take no further command.
    server.add({.verb = "RETR", .action = FaultRule::Run, .run = [&] { retrSeen = true; }});
    server.add({.verb = "RETR", .action = FaultRule::Deaf});
    GetParam().script(server);
    local.write("f", "old content");
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(client.ftp.ChangeDirectory("pub"));

    // A default time_point means no cancel yet, so the hook cancels only once.
    Clock::time_point cancelledAt{};
    client.onHook = [&] {
        if (cancelledAt == Clock::time_point{} && GetParam().reached(client, retrSeen)) {
            cancelledAt = Clock::now();
            client.ftp.CancelStepOne();
        }
    };
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    ASSERT_NE(cancelledAt, Clock::time_point{});
    EXPECT_LT(secondsSince(cancelledAt), 1.0);
    // Exactly one error, Cancelled. The same check after MakeDirectory shows the new login
    // reported nothing more.
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::Cancelled});
    EXPECT_EQ(local.read("f"), "old content");
    EXPECT_FALSE(hasTempFiles(local.path()));

    client.onHook = nullptr;
    EXPECT_TRUE(client.ftp.IsConnected());
    EXPECT_TRUE(client.ftp.MakeDirectory("after"));
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/pub");
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::Cancelled});
    EXPECT_EQ(lastCommands(server, LoginDialogue.size() + 2), withNewLogin({"CWD /pub", "MKD after"}));
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
}

// Three phases: a RETR that gets no reply at all; data stalled after 1000 bytes, with the cancel
// at one percent or more; and all data in with the final reply held, cancelled at 99 percent.
INSTANTIATE_TEST_SUITE_P(
    EveryPhase, CancelWithTheAbortUnanswered,
    ::testing::Values(
        CancelPhaseCase{"waiting_for_the_150", [](ScriptedFtpServer& s) { s.add({.verb = "RETR", .text = ""}); },
                        [](const ClientUnderTest&, bool retrSeen) { return retrSeen; }},
        CancelPhaseCase{
            "data_stalled",
            [](ScriptedFtpServer& s) { s.add({.verb = "RETR", .action = FaultRule::StallData, .bytes = 1000}); },
            [](const ClientUnderTest& c, bool) { return !c.percents.empty() && c.percents.back() >= 1; }},
        CancelPhaseCase{"final_reply_awaited",
                        [](ScriptedFtpServer& s) { s.add({.verb = "RETR", .action = FaultRule::HoldFinalReply}); },
                        [](const ClientUnderTest& c, bool) { return !c.percents.empty() && c.percents.back() == 99; }}),
    [](const auto& info) { return info.param.name; });

// upload picks STOR over RETR. sentAhead first downloads "a" with "b" announced, so the held RETR
// b was sent before its own call began.
struct HeldCommandCase {
    const char* name;
    bool upload;
    bool sentAhead;  // the held download's commands went out behind the file before it
};

class HeldDataCommand : public StoppedTransfer, public ::testing::WithParamInterface<HeldCommandCase> { };

// A server may hold RETR or STOR a long while before its 150. The first
// progress event comes as the call starts, so the window offers the stop
// from then on, and a cancel in that wait ends the call within a second.
TEST_P(HeldDataCommand, TheFirstEventComesAtOnceAndACancelEndsTheWait)
{
    const auto& row = GetParam();
    engine::FtpSettings settings = quickSettings(5s);
    settings.abortTimeout = 1s;
    client.ftp.setSettings(settings);
    server.add({.verb = "FEAT", .text = "211-Features:\r\n EPSV\r\n SIZE\r\n211 End"});
    // When sent ahead, the first RETR (of "a") gets a 150 naming 5 bytes, and the next RETR, that
    // of "b", is held with no reply.
    if (row.sentAhead)
        server.add({.verb = "RETR", .times = 1, .text = "150 Opening (5 bytes)."});
    server.add({.verb = row.upload ? "STOR" : "RETR", .times = 1, .text = ""});  // held: no reply
    server.setFile("a", "aaaaa");
    server.setFile("b", "bbbbb");
    local.write("b", "older local copy");
    local.write("up", "upload");
    ASSERT_TRUE(client.connect());
    if (row.sentAhead) {
        client.ftp.AnnounceNextGet("b");
        ASSERT_TRUE(client.ftp.GetFile("a", "a"));
        // Progress from "a" is cleared so the hook sees only the held call's events.
        client.percents.clear();
    }
    // An upload goes out under a temporary name, matched here by its prefix.
    const std::string held = row.upload ? "STOR .up.quindo-part-" : "RETR b";
    Clock::time_point cancelledAt{};
    client.onHook = [&] {
        const Strings sent = server.commands();
        if (cancelledAt == Clock::time_point{} && !client.percents.empty()
            && std::any_of(sent.begin(), sent.end(), [&](const std::string& l) { return l.starts_with(held); })) {
            // The only event so far is 0, sent as the call starts, although the server has not yet
            // answered the held command.
            EXPECT_EQ(client.percents, std::vector<std::int16_t>{0});
            cancelledAt = Clock::now();
            client.ftp.CancelStepOne();
            client.ftp.CancelStepTwo();
        }
    };
    EXPECT_FALSE(row.upload ? client.ftp.PutFile("up", "up") : client.ftp.GetFile("b", "b"));
    ASSERT_NE(cancelledAt, Clock::time_point{}) << "no stop offered while the server held " << held;
    EXPECT_LT(secondsSince(cancelledAt), 1.0);
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    // The local "b" is untouched in every case; after a download cancel it must still be the older
    // copy.
    EXPECT_EQ(local.read("b"), "older local copy");
    EXPECT_FALSE(hasTempFiles(local.path()));

    // The held rules applied once, so the retry is answered and must succeed in full.
    client.onHook = nullptr;
    if (row.upload) {
        EXPECT_TRUE(client.ftp.PutFile("up", "up"));
        EXPECT_EQ(server.storedFile("up"), "upload");
    } else {
        EXPECT_TRUE(client.ftp.GetFile("b", "b"));
        EXPECT_EQ(local.read("b"), "bbbbb");
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, HeldDataCommand,
                         ::testing::Values(HeldCommandCase{"first_download", false, false},
                                           HeldCommandCase{"download_sent_ahead", false, true},
                                           HeldCommandCase{"upload", true, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(StoppedTransfer, CancelWhileACommandOfTheTransferIsAnsweredSlowlyKeepsTheSessionInStep)
{
    server.setFile("f", "data");
    // The EPSV of the transfer gets no reply, so after more than 20 hook calls the cancel comes in
    // that wait. The retry that follows needs the session still in step.
    server.add({.verb = "EPSV", .times = 1, .text = ""});  // silent: the reply never comes
    ASSERT_TRUE(client.connect());
    bool cancelled = false;
    client.onHook = [&] {
        if (!cancelled && client.hookCalls > 20) {
            cancelled = true;
            client.ftp.CancelStepOne();
        }
    };
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    client.onHook = nullptr;
    EXPECT_TRUE(client.ftp.GetFile("f", "f")) << "the abort swept up the late replies";
    EXPECT_EQ(local.read("f"), "data");
}

// The server floods 120 lines after a 120 greeting, so Connect keeps waiting. Disconnect from the
// hook must end the attempt well within Margin, report only Cancelled and close the socket, which
// the server sees within 5 s.
TEST(StoppedConnect, DisconnectFromInsideConnectAbandonsItAtOnce)
{
    ScriptedFtpServer server;
    server.setGreeting("120 Service ready in a while.");
    server.add({.verb = "", .action = FaultRule::Flood, .text = "120 Service ready in a while.", .intervalMs = 100});
    ClientUnderTest client(server.port(), "alice", "secret", 30s);
    bool abandoned = false;
    client.onHook = [&] {
        if (!abandoned && client.hookCalls > 20) {
            abandoned = true;
            EXPECT_TRUE(client.ftp.Disconnect());
            EXPECT_FALSE(client.ftp.IsConnected());
        }
    };
    const auto start = Clock::now();
    EXPECT_TRUE(client.ftp.Connect()) << "an abandoned attempt is not a failure of the call";
    EXPECT_TRUE(abandoned);
    EXPECT_LT(secondsSince(start), std::chrono::duration<double>(Margin).count());
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::Cancelled});
    EXPECT_TRUE(server.waitForDisconnect(5000));

    client.onHook = nullptr;
    ScriptedFtpServer working;
    // Pointing the client at a second, ordinary server shows the next Connect starts anew.
    client.ftp.ServerPort = working.port();
    EXPECT_TRUE(client.connect()) << "the next attempt starts afresh";
}

// STOR is never answered. Waiting for the server's disconnect inside the hook checks the QUIT went
// out before PutFile returns, and QUIT must be the last command logged.
TEST_F(StoppedTransfer, DisconnectFromInsideAnUploadSendsQuitBeforeItReturns)
{
    local.write("up", std::string(100000, 'u'));
    server.add({.verb = "STOR", .text = ""});  // never answers: the upload waits for its 150
    ASSERT_TRUE(client.connect());
    bool closed = false;
    client.onHook = [&] {
        if (!closed && client.hookCalls > 20) {
            closed = true;
            client.ftp.Disconnect();
            // The program ends right after: the server must already have the QUIT.
            EXPECT_TRUE(server.waitForDisconnect(5000));
        }
    };
    EXPECT_FALSE(client.ftp.PutFile("up", "up"));
    EXPECT_TRUE(closed);
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(afterLogin(server).back(), "QUIT");
}

struct ChangedSourceCase {
    const char* name;
    std::string changedTo;
};

class ChangedUploadSource : public StoppedTransfer, public ::testing::WithParamInterface<ChangedSourceCase> { };

// The file is changed by the server's thread when STOR arrives: after the
// client took its size, before any byte is read.
TEST_P(ChangedUploadSource, FailsWithTheLocalFileCodeAndKeepsTheSession)
{
    // The original is 300000 bytes, while the file becomes 1000, 0 or 400000 bytes once STOR
    // arrives, so every case differs from the size the client took.
    const std::string original(300000, 'o');
    const auto path = local.write("up", original);
    server.add({.verb = "STOR", .action = FaultRule::Run, .run = [&] {
                    std::ofstream(path, std::ios::binary | std::ios::trunc) << GetParam().changedTo;
                }});
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.PutFile("up", "up"));
    EXPECT_EQ(client.lastError(), FtpError::LocalFileError);
    EXPECT_NE(client.descriptions.back().find("changed while it was being sent"), std::string::npos);
    EXPECT_EQ(local.read("up"), GetParam().changedTo) << "the local file is left as it is";
    EXPECT_TRUE(client.ftp.MakeDirectory("after"));
}

INSTANTIATE_TEST_SUITE_P(Waits, ChangedUploadSource,
                         ::testing::Values(ChangedSourceCase{"truncated", std::string(1000, 't')},
                                           ChangedSourceCase{"emptied", ""},
                                           ChangedSourceCase{"grown", std::string(400000, 'g')}),
                         [](const auto& info) { return info.param.name; });

// sizeReply answers SIZE and startReply answers RETR; either can carry the announced 1000 bytes.
// succeeds says whether GetFile is expected to return true.
struct OverlongCase {
    const char* name;
    bool binary;
    const char* sizeReply;
    const char* startReply;
    bool succeeds;
};

class OverlongDownload : public StoppedTransfer, public ::testing::WithParamInterface<OverlongCase> { };

// A server that sends more than it announced cannot fill the disk: the
// download stops at the announced size and the old file stays as it was.
TEST_P(OverlongDownload, StopsAtTheAnnouncedSize)
{
    // 3 << 20 is 3145728 bytes sent against 1000 announced. In binary mode the download must fail
    // with DataConnectionFailed and leave the old file, while text mode keeps all of it.
    const std::string sent(3 << 20, 'z');
    server.setFile("f", sent);
    server.add({.verb = "SIZE", .text = GetParam().sizeReply});
    server.add({.verb = "RETR", .text = GetParam().startReply});
    local.write("f", "old content");
    ASSERT_TRUE(client.connect());
    client.ftp.BinaryTransfer = GetParam().binary;
    EXPECT_EQ(client.ftp.GetFile("f", "f"), GetParam().succeeds);
    if (GetParam().succeeds) {
        EXPECT_EQ(local.read("f"), sent) << "text mode keeps what arrives";
    } else {
        EXPECT_EQ(client.lastError(), FtpError::DataConnectionFailed);
        EXPECT_EQ(local.read("f"), "old content");
        EXPECT_TRUE(client.ftp.MakeDirectory("after"));
    }
    EXPECT_FALSE(hasTempFiles(local.path()));
}

// In size_in_150, SIZE is refused, so the 1000 can only come from the 150 text.
INSTANTIATE_TEST_SUITE_P(Waits, OverlongDownload,
                         ::testing::Values(OverlongCase{"size_reply", true, "213 1000", "150 Opening.", false},
                                           OverlongCase{"size_in_150", true, "502 No SIZE.",
                                                        "150 Opening (1000 bytes).", false},
                                           OverlongCase{"text_mode", false, "213 1000", "150 Opening.", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quindo::testing
