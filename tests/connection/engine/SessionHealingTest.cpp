// Sessions that heal, against the scripted server: a session the server
// closed is logged in again once, back in the same directory; a broken
// download resumes once; nothing more, and never after the user closed it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Bytes that differ from their neighbours and repeat only after a long
// stretch, so that a piece written at the wrong offset cannot go unseen.
std::string patterned(std::size_t size)
{
    // Each byte is (i*7 + i/251) masked to 8 bits. For example, i=1 gives 7, i=2 gives 14, and
    // i=251 gives 1757+1=1758, which masks to 222. Neighbouring bytes differ by 7 or 8 modulo 256,
    // so they are never equal, and the whole sequence shifts by one every 251 bytes.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// The first list is taken by value, so callers can pass braced lists or temporaries and get a
// fresh vector back. For example, concat({"MKD d"}, LoginDialogue) yields "MKD d" followed by the
// whole login dialogue.
Strings concat(Strings a, const Strings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The commands the server received from index `from` on.
Strings since(const ScriptedFtpServer& server, std::size_t from)
{
    // The whole log is copied, and only the tail is kept. If `from` is at or past the end, as when
    // nothing was sent after the count was taken, the result is empty rather than an out-of-range
    // iterator.
    const Strings all = server.commands();
    return from < all.size() ? Strings(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()) : Strings{};
}

// The byte count of the first "REST n" seen, or -1.
long long restOffset(const Strings& commands)
{
    // rfind with position 0 only matches at the start, so it acts as a prefix test. "REST 150000"
    // gives substr(5) = "150000", which is 150000. A result of -1 means no REST was sent at all,
    // which the text, cancel and second-break tests rely on.
    for (const auto& line : commands) {
        if (line.rfind("REST ", 0) == 0)
            return std::stoll(line.substr(5));
    }
    return -1;
}

// Members are built in declaration order. The server exists before the client reads its port, and
// the temporary directory exists before `inLocal` is given its path.
class SessionHealing : public ::testing::Test {
protected:
    // The four PWD replies are consumed in order by the PWDs the tests cause: the first login, the
    // CWD into pub, and the new login after a drop. Only the last rule has no count, so every
    // later PWD, such as the one after "CWD sub", is answered with "/pub/sub".
    SessionHealing()
    {
        // The first login starts in "/", the user goes to /pub, a new login starts in "/" again.
        server.add({.verb = "PWD", .times = 1, .text = "257 \"/\""});
        server.add({.verb = "PWD", .times = 1, .text = "257 \"/pub\""});
        server.add({.verb = "PWD", .times = 1, .text = "257 \"/\""});
        server.add({.verb = "PWD", .text = "257 \"/pub/sub\""});
    }

    // Logged in and in /pub; returns the number of commands so far.
    std::size_t connectIntoPub()
    {
        // EXPECT rather than ASSERT is used because this is a helper that returns a value. A
        // failed connect is recorded, and the test goes on to fail on its own checks.
        EXPECT_TRUE(client.connect());
        EXPECT_TRUE(client.ftp.ChangeDirectory("pub"));
        // Callers pass this count to since(), so their expected logs start after the first login
        // and "CWD pub".
        return server.commands().size();
    }

    // Logged in and in /pub, then the server closes the idle session.
    std::size_t dropWhileIdle()
    {
        const std::size_t before = connectIntoPub();
        // Waiting for the disconnect before returning means the client's next operation meets a
        // session that is already closed, rather than racing the drop.
        server.dropSession();
        EXPECT_TRUE(server.waitForDisconnect(5000));
        return before;
    }

    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    // The client is declared after the server because it needs server.port() when it is
    // constructed.
    ClientUnderTest client{server.port(), "alice", "secret", 2s};
};

// `name` becomes the test-name suffix through the lambda at the end of the instantiation. `act`
// returns the operation's result, combined with any extra check on the client's state.
struct OperationCase {
    const char* name;
    std::function<bool(ClientUnderTest&)> act;
    Strings commands;  // what the operation sends once logged in again and back in /pub
};

// Each OperationCase runs in a fresh fixture, so every case gets its own server script, temporary
// directory and client.
class AfterAnIdleDrop : public SessionHealing, public ::testing::WithParamInterface<OperationCase> { };

TEST_P(AfterAnIdleDrop, TheNextOperationLogsInAgainGoesBackAndSucceeds)
{
    // The listing, remote file and local upload source are all set before the drop, so whichever
    // operation the case runs finds what it needs on the healed session.
    server.setListing("-rw-r--r-- 1 ftp ftp 5 Sep 10 12:00 f\r\n");
    server.setFile("f", "fresh");
    local.write("up.txt", "upload");
    const std::size_t before = dropWhileIdle();

    // On failure, the client's last description is printed, if there is one.
    EXPECT_TRUE(GetParam().act(client)) << (client.descriptions.empty() ? "" : client.descriptions.back());
    EXPECT_TRUE(client.errors.empty());
    EXPECT_TRUE(client.ftp.IsConnected());
    // The expected log is the login dialogue, then one "CWD /pub" to go back, then only the
    // operation's own commands. The upload names end in "*" so that they can match the temporary
    // names after maskTemporaryNames.
    EXPECT_EQ(maskTemporaryNames(since(server, before)),
              concat(concat(LoginDialogue, {"CWD /pub"}), GetParam().commands));
    // Every healed case expects exactly one pair: true, then false. The cancel test acts while the
    // last entry is true, which is during the new login.
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
}

INSTANTIATE_TEST_SUITE_P(
    EachOperation, AfterAnIdleDrop,
    ::testing::Values(
        OperationCase{
            "change_directory",
            [](ClientUnderTest& c) { return c.ftp.ChangeDirectory("sub") && c.ftp.RemoteDirectory() == "/pub/sub"; },
            {"CWD sub", "PWD"}},
        OperationCase{"listing",
                      [](ClientUnderTest& c) {
                          // After the heal, the remote directory still reads "/pub", even though
                          // the new login's PWD was answered with "/". The path is kept across the
                          // new login, not read back from it.
                          return c.readListing() == Strings{"-rw-r--r-- 1 ftp ftp 5 Sep 10 12:00 f\r\n"}
                          && c.ftp.RemoteDirectory() == "/pub";
                      },
                      {"EPSV", "LIST"}},
        OperationCase{"download",
                      [](ClientUnderTest& c) { return c.ftp.GetFile("f", "f"); },
                      {"TYPE I", "SIZE f", "EPSV", "RETR f"}},
        OperationCase{"upload",
                      [](ClientUnderTest& c) { return c.ftp.PutFile("up.txt", "up.txt"); },
                      {"TYPE I", "EPSV", "STOR .up.txt.quindo-part-*", "SIZE .up.txt.quindo-part-*",
                       "RNFR .up.txt.quindo-part-*", "RNTO up.txt"}},
        OperationCase{"make_directory", [](ClientUnderTest& c) { return c.ftp.MakeDirectory("d"); }, {"MKD d"}},
        OperationCase{"remove_directory", [](ClientUnderTest& c) { return c.ftp.RemoveDirectory("d"); }, {"RMD d"}},
        OperationCase{"delete_file", [](ClientUnderTest& c) { return c.ftp.DeleteFile("f"); }, {"DELE f"}}),
    [](const auto& info) { return info.param.name; });

// The 421 comes as the reply to a command, not as a dropped socket. The command is still repeated
// once, after the login and the return to /pub.
TEST_F(SessionHealing, AReplyOf421LogsInAgainAndRepeatsTheCommand)
{
    const std::size_t before = connectIntoPub();
    // With times 1, only the first MKD gets the 421. The repeated MKD after the new login
    // succeeds.
    server.add({.verb = "MKD", .times = 1, .text = "421 Timeout (900 seconds): closing control connection."});
    EXPECT_TRUE(client.ftp.MakeDirectory("d"));
    EXPECT_TRUE(client.errors.empty());
    // The log shows the first MKD, the new login, "CWD /pub", and MKD once more, with no other
    // commands in between.
    EXPECT_EQ(since(server, before), concat(concat({"MKD d"}, LoginDialogue), {"CWD /pub", "MKD d"}));
}

TEST_F(SessionHealing, AServerThatClosesAgainGetsOneNewLoginOnly)
{
    const std::size_t before = connectIntoPub();
    // Neither rule has a count, so the session also ends at the MKD sent after the new login. That
    // second end is not healed.
    server.add({.verb = "MKD", .text = "421 Service not available, closing control connection."});
    server.add({.verb = "MKD", .action = FaultRule::Close});
    EXPECT_FALSE(client.ftp.MakeDirectory("d"));
    // After the single new login fails again, the error is NotConnected and the session stays
    // closed. The log and reconnection list show exactly one attempt.
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::NotConnected});
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(since(server, before), concat(concat({"MKD d"}, LoginDialogue), {"CWD /pub", "MKD d"}));
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
}

TEST_F(SessionHealing, ARefusedNewLoginFailsWithTheLoginsCode)
{
    dropWhileIdle();
    // The refused PASS is reported as LoginRefused, not as NotConnected, and no second login is
    // attempted.
    server.add({.verb = "PASS", .text = "530 Login incorrect."});
    EXPECT_FALSE(client.ftp.ChangeDirectory("sub"));
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::LoginRefused});
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
}

TEST_F(SessionHealing, ASessionClosedByTheUserIsNeverOpenedAgain)
{
    connectIntoPub();
    // The close is asked for by the user, so none of the later operations opens a session.
    EXPECT_TRUE(client.ftp.Disconnect());
    EXPECT_TRUE(server.waitForDisconnect(5000));
    const std::size_t before = server.commands().size();
    EXPECT_FALSE(client.ftp.ChangeDirectory("sub"));
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    // Both operations fail with NotConnected, the server receives no command at all, and no
    // reconnection is recorded.
    EXPECT_EQ(client.errors, std::vector<std::int16_t>(2, FtpError::NotConnected));
    EXPECT_TRUE(since(server, before).empty());
    EXPECT_TRUE(client.reconnections.empty());
}

TEST_F(SessionHealing, CancelDuringTheNewLoginStopsIt)
{
    server.setFile("f", "fresh");
    dropWhileIdle();
    // The new connection is greeted by silence: only the cancel ends the wait
    // before the 10 s limit set below.
    server.setGreeting("");
    // The 10 s limit is longer than the silent greeting would be allowed to take in the
    // expectations. Only the cancel can end the wait.
    client.ftp.setSettings(quickSettings(10s));
    client.onHook = [&] {
        // The hook cancels only while the last reconnection entry is true, that is, during the new
        // login and not during the transfer.
        if (!client.reconnections.empty() && client.reconnections.back())
            client.ftp.CancelStepOne();
    };
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::Cancelled});
    // Even a cancelled new login closes its pair with false. The failed download leaves no
    // temporary file behind in the local directory.
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_FALSE(hasTempFiles(local.path()));
}

// A CWD reply may carry a directory message that quotes some other path: the
// path is never taken from it, and a new login goes back to the right place.
TEST_F(SessionHealing, ADirectoryMessageQuotingAPathDoesNotMisleadTheWayBack)
{
    server.setListing("drwxr-xr-x 2 ftp ftp 4096 Sep 10 12:00 docs\r\n");
    server.add({.verb = "CWD", .text = "250-Read \"/pub/README.txt\" first\r\n250 Directory successfully changed."});
    connectIntoPub();
    client.readListing();
    EXPECT_TRUE(client.ftp.ChangeDirectory("docs"));
    // The directory is "/pub/docs", taken from the CWD that was asked for and not from the path
    // quoted in the reply.
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/pub/docs");
    server.dropSession();
    // ASSERT is used here because the rest of the test needs the session to have been dropped.
    ASSERT_TRUE(server.waitForDisconnect(5000));
    const std::size_t before = server.commands().size();

    EXPECT_TRUE(client.ftp.MakeDirectory("d"));
    EXPECT_TRUE(client.errors.empty());
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/pub/docs");
    // The way back is a single absolute "CWD /pub/docs", not one step per directory.
    EXPECT_EQ(since(server, before), concat(LoginDialogue, {"CWD /pub/docs", "MKD d"}));
}

struct DataCommandCase {
    const char* name;
    std::function<void(ScriptedFtpServer&)> script;
    bool download;
    // A "login" entry is expanded by the test into the whole login dialogue followed by "CWD
    // /pub".
    Strings commands;  // from the operation on, a new login marked by "login"
};

// The data command goes out behind EPSV in one write; whatever then goes
// wrong at the data command, the operation neither waits for a time-out nor
// reports a data-connection failure: it aborts the command, or heals the
// session the server ended, and succeeds.
class DataCommandBehindEpsv : public SessionHealing, public ::testing::WithParamInterface<DataCommandCase> { };

TEST_P(DataCommandBehindEpsv, GoesOnWithoutWaitingAndHealsALostSession)
{
    const std::string content = patterned(100000);
    server.setFile("f", content);
    server.setListing("-rw-r--r-- 1 ftp ftp 5 Sep 10 12:00 f\r\n");
    // The FEAT reply lists EPSV and SIZE among the server's features.
    server.add({.verb = "FEAT", .text = "211-Features:\r\n AUTH TLS\r\n UTF8\r\n EPSV\r\n SIZE\r\n211 End"});
    // The older local copy must be replaced by the downloaded one, which the read below checks.
    local.write("f", "older copy");
    // Long limits: only a wait for the server's time-out could make the operation slow.
    client.ftp.setSettings(quickSettings(20s));
    const std::size_t before = connectIntoPub();
    // The case's faults are added after the first login and the CWD, so they only meet the
    // operation under test.
    GetParam().script(server);

    const auto start = Clock::now();
    if (GetParam().download) {
        EXPECT_TRUE(client.ftp.GetFile("f", "f"));
        // Comparing with == inside EXPECT_TRUE keeps gtest from printing both 100000-byte strings
        // when they differ.
        EXPECT_TRUE(local.read("f") == content);
    } else {
        EXPECT_EQ(client.readListing(), Strings{"-rw-r--r-- 1 ftp ftp 5 Sep 10 12:00 f\r\n"});
    }
    // Five seconds is well under the 20 s limits, so passing shows the operation did not wait out
    // a time-out.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0) << "the time-out is 20 s";
    EXPECT_TRUE(client.errors.empty()) << (client.descriptions.empty() ? "" : client.descriptions.back());
    EXPECT_FALSE(hasTempFiles(local.path()));
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/pub");

    // For example, {"EPSV", "LIST", "login", "EPSV", "LIST"} becomes EPSV, LIST, the login
    // dialogue, "CWD /pub", EPSV, LIST.
    Strings expected;
    for (const auto& line : GetParam().commands) {
        if (line == "login") {
            expected = concat(concat(expected, LoginDialogue), {"CWD /pub"});
        } else {
            expected.push_back(line);
        }
    }
    EXPECT_EQ(since(server, before), expected);
    // A case with a "login" marker expects exactly one true/false pair of reconnections. A case
    // without one expects none.
    const bool newLogin = std::count(GetParam().commands.begin(), GetParam().commands.end(), "login") > 0;
    EXPECT_EQ(client.reconnections, newLogin ? (std::vector<bool>{true, false}) : std::vector<bool>{});
}

// The port field is "x", not a number, so no data connection can be opened from this reply.
constexpr const char* UnreadableEpsv = "229 Entering Extended Passive Mode (|||x|)";
constexpr const char* Ended = "421 Service not available, closing control connection.";

std::string epsvToClosedPort()
{
    // The port comes from freeLoopbackPortBlock(1). The cases that use it are named as going to a
    // closed port.
    return "229 Entering Extended Passive Mode (|||" + std::to_string(freeLoopbackPortBlock(1)) + "|)";
}

INSTANTIATE_TEST_SUITE_P(
    AtTheDataCommand, DataCommandBehindEpsv,
    ::testing::Values(
        // A server that reads commands while it waits for the connection (pyftpdlib) takes the abort.
        DataCommandCase{"unreadable_port_abort_taken",
                        [](ScriptedFtpServer& s) {
                            // The EPSV rule has no count, so every EPSV gets the unreadable reply.
                            // The single LIST gets an empty reply, and after ABOR and NOOP the
                            // listing goes on over PASV on the same session.
                            s.add({.verb = "EPSV", .text = UnreadableEpsv});
                            s.add({.verb = "LIST", .times = 1, .text = ""});
                        },
                        false,
                        {"EPSV", "LIST", "ABOR", "NOOP", "PASV", "LIST"}},
        // vsftpd reads no command until the connection comes: the session is given up at once.
        DataCommandCase{"unreadable_port_abort_not_read",
                        [](ScriptedFtpServer& s) { s.add({.verb = "EPSV", .text = UnreadableEpsv}); },
                        false,
                        {"EPSV", "LIST", "ABOR", "NOOP", "login", "PASV", "LIST"}},
        DataCommandCase{
            "unreadable_port_download",
            [](ScriptedFtpServer& s) { s.add({.verb = "EPSV", .text = UnreadableEpsv}); },
            true,
            {"TYPE I", "SIZE f", "EPSV", "RETR f", "ABOR", "NOOP", "login", "TYPE I", "SIZE f", "PASV", "RETR f"}},
        DataCommandCase{"session_ended_at_list",
                        [](ScriptedFtpServer& s) { s.add({.verb = "LIST", .times = 1, .text = Ended}); },
                        false,
                        {"EPSV", "LIST", "login", "EPSV", "LIST"}},
        DataCommandCase{"session_ended_at_list_port_closed",
                        [](ScriptedFtpServer& s) {
                            // Only the first EPSV points at the closed port. After the new login,
                            // the second EPSV is answered normally, which is why the log shows
                            // EPSV again rather than PASV.
                            s.add({.verb = "EPSV", .times = 1, .text = epsvToClosedPort()});
                            s.add({.verb = "LIST", .times = 1, .text = Ended});
                        },
                        false,
                        {"EPSV", "LIST", "ABOR", "NOOP", "login", "EPSV", "LIST"}},
        DataCommandCase{
            "session_ended_at_retr_port_closed",
            [](ScriptedFtpServer& s) {
                s.add({.verb = "EPSV", .times = 1, .text = epsvToClosedPort()});
                s.add({.verb = "RETR", .times = 1, .text = Ended});
            },
            true,
            {"TYPE I", "SIZE f", "EPSV", "RETR f", "ABOR", "NOOP", "login", "TYPE I", "SIZE f", "EPSV", "RETR f"}}),
    [](const auto& info) { return info.param.name; });

// What Pure-FTPd sends after its data connection was reset: a second 150, and never a final reply.
const std::string SecondPreliminary = "150 Accepted data connection";

struct ResumeCase {
    const char* name;
    std::function<void(ScriptedFtpServer&, std::size_t half)> breakIt;
    // `newLogin` says whether the log must contain a login dialogue and "CWD /pub". `restAccepted`
    // says whether progress must never go back.
    bool newLogin;
    bool restAccepted;
};

class BrokenDownload : public SessionHealing, public ::testing::WithParamInterface<ResumeCase> { };

TEST_P(BrokenDownload, CompletesIdenticalAfterOneRetry)
{
    // With 300000 bytes, the break point passed as `half` is 150000.
    const std::string content = patterned(300000);
    server.setFile("big.bin", content);
    local.write("big.bin", "older copy");
    const std::size_t before = connectIntoPub();
    GetParam().breakIt(server, content.size() / 2);

    // On failure, the client's last description is printed, if there is one.
    EXPECT_TRUE(client.ftp.GetFile("big.bin", "big.bin"))
        << (client.descriptions.empty() ? "" : client.descriptions.back());
    EXPECT_TRUE(client.errors.empty());
    EXPECT_TRUE(local.read("big.bin") == content) << "the file is byte-identical";
    EXPECT_FALSE(hasTempFiles(local.path()));
    if (GetParam().restAccepted) {
        // Progress is only required to be monotonic when REST is accepted. When REST is refused,
        // the download starts again from zero, so the percentage may fall.
        EXPECT_TRUE(std::is_sorted(client.percents.begin(), client.percents.end())) << "progress goes on, never back";
    }
    EXPECT_EQ(client.percents.back(), 100);

    const Strings sent = since(server, before);
    // REST is sent even in the refused case, so this finds an offset there too.
    const long long offset = restOffset(sent);
    EXPECT_GT(offset, 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "RETR big.bin"), 2);
    // The resume point must be above zero and no later than the 150000 bytes the server sent
    // before the break.
    EXPECT_LE(offset, static_cast<long long>(content.size() / 2));
    const auto login = std::search(sent.begin(), sent.end(), LoginDialogue.begin(), LoginDialogue.end());
    // A new login must appear in the log exactly when the case says the session was lost, and the
    // same holds for the return to /pub.
    EXPECT_EQ(login != sent.end(), GetParam().newLogin);
    EXPECT_EQ(std::find(sent.begin(), sent.end(), "CWD /pub") != sent.end(), GetParam().newLogin);
    // REST goes right before RETR.
    const auto rest = std::find(sent.begin(), sent.end(), "REST " + std::to_string(offset));
    ASSERT_NE(rest, sent.end());
    // This check keeps the dereference of rest + 1 within the log.
    ASSERT_NE(rest + 1, sent.end());
    EXPECT_EQ(*(rest + 1), "RETR big.bin");
}

INSTANTIATE_TEST_SUITE_P(
    OnceEach, BrokenDownload,
    ::testing::Values(ResumeCase{"data_cut_with_426",
                                 [](ScriptedFtpServer& s, std::size_t half) {
                                     // With times 1, only the first RETR is cut after half the
                                     // bytes. The retried RETR delivers the whole rest.
                                     s.add({.verb = "RETR", .times = 1, .action = FaultRule::DropData, .bytes = half});
                                 },
                                 false, true},
                      ResumeCase{"session_dropped",
                                 [](ScriptedFtpServer& s, std::size_t half) {
                                     s.add(
                                         {.verb = "RETR", .times = 1, .action = FaultRule::DropSession, .bytes = half});
                                 },
                                 true, true},
                      ResumeCase{"data_cut_then_150_and_silence",
                                 [](ScriptedFtpServer& s, std::size_t half) {
                                     s.add({.verb = "RETR",
                                            .times = 1,
                                            .action = FaultRule::DropDataThenReply,
                                            .text = SecondPreliminary,
                                            .bytes = half});
                                 },
                                 true, true},
                      ResumeCase{"rest_refused",
                                 [](ScriptedFtpServer& s, std::size_t half) {
                                     s.add({.verb = "RETR", .times = 1, .action = FaultRule::DropData, .bytes = half});
                                     // This rule has no count, so every REST is refused. The retry
                                     // then has to fetch the file again from its start.
                                     s.add({.verb = "REST", .text = "502 REST not implemented."});
                                 },
                                 false, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(SessionHealing, ABrokenDownloadWithNoFinalReplyResumesLongBeforeTheReplyTimeOut)
{
    auto settings = quickSettings(20s);
    // Only the abort time-out is put back to its default, while the reply time-out stays at 20 s.
    // Finishing in under 10 s therefore shows that the 20 s reply time-out was not what ended the
    // wait.
    settings.abortTimeout = engine::FtpSettings{}.abortTimeout;
    client.ftp.setSettings(settings);
    const std::string content = patterned(300000);
    server.setFile("big.bin", content);
    const std::size_t before = connectIntoPub();
    server.add({.verb = "RETR",
                .times = 1,
                .action = FaultRule::DropDataThenReply,
                .text = SecondPreliminary,
                .bytes = content.size() / 2});

    const auto start = Clock::now();
    EXPECT_TRUE(client.ftp.GetFile("big.bin", "big.bin"))
        << (client.descriptions.empty() ? "" : client.descriptions.back());
    EXPECT_LT(Clock::now() - start, 10s) << "the 20 s reply time-out is not waited out";
    EXPECT_TRUE(local.read("big.bin") == content) << "the file is byte-identical";
    EXPECT_GT(restOffset(since(server, before)), 0) << "resumed, not started over";
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
}

// Under TLS a cut may read as an end without close_notify: the final reply is awaited as briefly.
TEST_F(SessionHealing, AnEncryptedDownloadCutWithNoFinalReplyResumes)
{
    // An empty result means the session was set up for TLS. Otherwise the reason is given: in CI
    // the test fails with it, and elsewhere the test is skipped.
    const std::string why = client.encryptWith(server);
    if (!why.empty()) {
        if (runningInCi())
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    const std::string content = patterned(300000);
    server.setFile("big.bin", content);
    const std::size_t before = connectIntoPub();
    server.add({.verb = "RETR",
                .times = 1,
                .action = FaultRule::EndDataThenReply,
                .text = SecondPreliminary,
                .bytes = content.size() / 2});

    // The download must finish byte-identical, from a resume offset above zero, after one new
    // login.
    EXPECT_TRUE(client.ftp.GetFile("big.bin", "big.bin"))
        << (client.descriptions.empty() ? "" : client.descriptions.back());
    EXPECT_TRUE(local.read("big.bin") == content) << "the file is byte-identical";
    EXPECT_GT(restOffset(since(server, before)), 0) << "resumed, not started over";
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
}

struct SecondBreakCase {
    const char* name;
    std::function<void(ScriptedFtpServer&, std::size_t half)> breakIt;
    // `code` is the single error expected once the retry breaks as well.
    std::int16_t code;
};

class BrokenTwice : public SessionHealing, public ::testing::WithParamInterface<SecondBreakCase> { };

TEST_P(BrokenTwice, FailsAndKeepsTheOlderCopy)
{
    const std::string content = patterned(300000);
    server.setFile("big.bin", content);
    local.write("big.bin", "older copy");
    connectIntoPub();
    GetParam().breakIt(server, content.size() / 2);

    EXPECT_FALSE(client.ftp.GetFile("big.bin", "big.bin"));
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{GetParam().code});
    // The failed download leaves the older copy as it was, and no temporary file remains.
    EXPECT_EQ(local.read("big.bin"), "older copy");
    EXPECT_FALSE(hasTempFiles(local.path()));
    const Strings sent = server.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "RETR big.bin"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    InTheSameFile, BrokenTwice,
    ::testing::Values(SecondBreakCase{"data_cut_twice",
                                      [](ScriptedFtpServer& s, std::size_t half) {
                                          // This rule has no count, so both RETRs are cut, and the
                                          // error is DataConnectionFailed.
                                          s.add({.verb = "RETR", .action = FaultRule::DropData, .bytes = half});
                                      },
                                      FtpError::DataConnectionFailed},
                      SecondBreakCase{
                          "session_dropped_twice",
                          [](ScriptedFtpServer& s, std::size_t half) {
                              // Two session drops at RETR end with NotConnected after the single
                              // new login.
                              s.add({.verb = "RETR", .times = 2, .action = FaultRule::DropSession, .bytes = half});
                          },
                          FtpError::NotConnected}),
    [](const auto& info) { return info.param.name; });

TEST_F(SessionHealing, ATextDownloadStartsOverInsteadOfResuming)
{
    std::string wire;
    std::string expected;
    // The wire copy ends each line with CRLF, and the expected local copy ends each line with LF.
    // The local file is shorter, so its length could not serve as a resume offset into the
    // server's bytes.
    for (int i = 0; i < 20000; ++i) {
        wire += "line " + std::to_string(i) + "\r\n";
        expected += "line " + std::to_string(i) + "\n";
    }
    server.setFile("notes.txt", wire);
    server.add({.verb = "RETR", .times = 1, .action = FaultRule::DropData, .bytes = wire.size() / 2});
    // This sets a text transfer, which the expected LF-only local file depends on.
    client.ftp.BinaryTransfer = false;
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.GetFile("notes.txt", "notes.txt"));
    EXPECT_TRUE(client.errors.empty());
    EXPECT_TRUE(local.read("notes.txt") == expected);
    // No REST is sent; the text download runs RETR again from the start.
    EXPECT_EQ(restOffset(server.commands()), -1);
    const Strings sent = server.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "RETR notes.txt"), 2);
}

TEST_F(SessionHealing, AnUploadInPlaceCutAfterItsBytesWereSentIsNotRetried)
{
    local.write("up.bin", patterned(100000));
    ASSERT_TRUE(client.connect());
    // The server takes no temporary name: the file goes straight to its own.
    server.add({.verb = "STOR", .times = 1, .text = "553 Could not create file."});
    // The session ends once the bytes are on their way: the server's partial file cannot be trusted.
    server.add({.verb = "STOR", .times = 1, .text = "150 Ok to send data.\r\n421 Shutting down."});
    EXPECT_FALSE(client.ftp.PutFile("up.bin", "up.bin"));
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::NotConnected});
    const Strings sent = server.commands();
    // STOR up.bin is sent once and never repeated, and no new login is attempted.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "STOR up.bin"), 1);
    EXPECT_TRUE(client.reconnections.empty());
}

TEST_F(SessionHealing, ACancelledDownloadIsNotResumed)
{
    server.setFile("big.bin", patterned(300000));
    // This rule has no count, so every RETR stalls after 100000 bytes.
    server.add({.verb = "RETR", .action = FaultRule::StallData, .bytes = 100000});
    ASSERT_TRUE(client.connect());
    client.onHook = [&] {
        // The hook cancels as soon as any progress above zero has been reported.
        if (!client.percents.empty() && client.percents.back() > 0)
            client.ftp.CancelStepOne();
    };
    EXPECT_FALSE(client.ftp.GetFile("big.bin", "big.bin"));
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::Cancelled});
    // After the cancel, no REST is sent, no new login is attempted, and no temporary file is left
    // behind.
    EXPECT_EQ(restOffset(server.commands()), -1);
    EXPECT_TRUE(client.reconnections.empty());
    EXPECT_FALSE(hasTempFiles(local.path()));
}

}  // namespace
}  // namespace quindo::testing
