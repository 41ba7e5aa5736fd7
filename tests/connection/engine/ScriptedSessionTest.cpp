// The component against the project's scripted server: the exact dialogue,
// and every broken or unusual server behaviour the session must survive.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Strings = std::vector<std::string>;

// Members are built in declaration order, so the server is listening before the client is built on
// server.port(). The temporary directory exists before inLocal makes it current. The tests rely on
// relative local names such as "f" in GetFile and PutFile resolving inside local.
class ScriptedSession : public ::testing::Test {
protected:
    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    // The duration argument is 2s for most clients in this file. Greetings passes 500ms instead,
    // where the silent case has to wait for the whole of it.
    ClientUnderTest client{server.port(), "alice", "secret", 2s};
};

TEST_F(ScriptedSession, LogsInWithTheExpectedDialogue)
{
    // The quoted path doubles each embedded quote, and text after the closing quote is ignored. So
    // "/home/a ""b"" c" followed by " is current." must come back as /home/a "b" c, spaces
    // included.
    server.add({.verb = "PWD", .text = "257 \"/home/a \"\"b\"\" c\" is current."});
    ASSERT_TRUE(client.connect());
    // Comparing the whole list checks the order and that no extra command went out. The server's
    // default replies decide the rest of the login, as the auth_refused row of PipelinedLogin
    // spells out.
    EXPECT_EQ(server.commands(), LoginDialogue);
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/home/a \"b\" c");
    EXPECT_TRUE(client.errors.empty());

    // Disconnect reports success and clears IsConnected at once. waitForDisconnect then gives the
    // server up to 5000 to see the close, after which QUIT must be the only command past the
    // login.
    EXPECT_TRUE(client.ftp.Disconnect());
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_TRUE(server.waitForDisconnect(5000));
    EXPECT_EQ(afterLogin(server), Strings{"QUIT"});
}

TEST_F(ScriptedSession, NoUtf8OptionWhenTheServerDoesNotOfferIt)
{
    // The feature list offers AUTH TLS and SIZE but not UTF8.
    server.add({.verb = "FEAT", .text = "211-Features:\r\n AUTH TLS\r\n SIZE\r\n211 End"});
    ASSERT_TRUE(client.connect());
    // Without UTF8 among the features no OPTS UTF8 ON is sent. AUTH TLS still goes out, and the
    // default refusal of it lets USER and PASS follow in the clear.
    EXPECT_EQ(server.commands(), (Strings{"FEAT", "AUTH TLS", "USER alice", "PASS secret", "PWD"}));
}

// AUTH TLS is asked whatever the feature list says (some servers omit AUTH
// there and take it all the same); a refusal goes on in the clear unless TLS is required.
TEST(ScriptedLogin, AuthTlsIsAskedOfEveryServer)
{
    // name labels each failure message. authSent is whether exactly one AUTH TLS is expected, and
    // connects is the expected result of connect().
    struct Case {
        const char* name;
        std::string feat;
        engine::TlsMode mode;
        bool authSent;
        bool connects;
    };
    // Each row leaves AUTH to the server's default reply, which refuses it. Under Auto the first
    // two rows go on in the clear, one with a feature list lacking AUTH and one whose FEAT is
    // refused. Under Require the same refusal must stop the login.
    const std::vector<Case> cases{
        {"features_without_auth", "211-Features:\r\n UTF8\r\n SIZE\r\n211 End", engine::TlsMode::Auto, true, true},
        {"no_feature_list", "502 FEAT not implemented.", engine::TlsMode::Auto, true, true},
        {"required", "211-Features:\r\n SIZE\r\n211 End", engine::TlsMode::Require, true, false},
    };
    for (const Case& c : cases) {
        ScriptedFtpServer server;
        server.add({.verb = "FEAT", .text = c.feat});
        ClientUnderTest client(server.port(), "alice", "secret", 2s);
        auto settings = quickSettings(2s);
        settings.tlsMode = c.mode;
        client.ftp.setSettings(settings);
        EXPECT_EQ(client.connect(), c.connects) << c.name;
        const Strings sent = server.commands();
        // Counting rather than matching positions checks that AUTH TLS is sent exactly once, even
        // when FEAT fails with 502 or never mentions AUTH.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "AUTH TLS"), c.authSent ? 1 : 0) << c.name;
        if (!c.connects) {
            // A downgrade under Require is reported as DowngradeRefused, and the password must
            // never reach the server in the clear.
            EXPECT_EQ(client.lastError(), FtpError::DowngradeRefused) << c.name;
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "PASS secret"), 0) << c.name;
        }
    }
}

// The login goes out in as few writes as its order allows: FEAT rides with
// AUTH TLS (or with USER when TLS is off), the last steps with PWD; AUTH TLS
// waits for the reply before it, and in the clear PASS waits for the 331
// (under TLS it rides with USER: PathTrustTest).
struct PipelinedLoginCase {
    // Used as the test-name suffix by the generator passed to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // An empty string leaves the server's default reply to FEAT in place. The same holds for auth
    // and AUTH.
    std::string feat;
    std::string auth;
    engine::TlsMode mode;
    // The expected commands, grouped by the server read in which they arrived. Each inner list
    // stands for one write by the client.
    std::vector<Strings> writes;
    // The expected lastError(), where 0 means the login succeeded.
    std::int16_t error;
};

class PipelinedLogin : public ::testing::TestWithParam<PipelinedLoginCase> { };

TEST_P(PipelinedLogin, SendsWhatDoesNotWaitInOneWrite)
{
    const auto& row = GetParam();
    ScriptedFtpServer server;
    // Only non-empty texts override the scripted server's defaults, so an empty row keeps the
    // normal dialogue.
    if (!row.feat.empty())
        server.add({.verb = "FEAT", .text = row.feat});
    if (!row.auth.empty())
        server.add({.verb = "AUTH", .text = row.auth});
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    auto settings = quickSettings(2s);
    settings.tlsMode = row.mode;
    client.ftp.setSettings(settings);
    // The result is not checked here, because the outcome is judged by lastError() and
    // IsConnected() below.
    client.connect();
    EXPECT_EQ(client.lastError(), row.error);
    // A client that gave up on an early reply does not wait for the server to
    // read the rest of the write: the server has read it all once it sees the close.
    if (row.error != 0) {
        EXPECT_TRUE(server.waitForDisconnect(5000));
    }
    // Grouping by read checks pipelining as well as order: commands sent together must arrive in
    // one read.
    EXPECT_EQ(server.commandsByRead(), row.writes);
    EXPECT_EQ(client.ftp.IsConnected(), row.error == 0);
}

// auth_refused: AUTH fails, so USER and PASS go one per write, and OPTS UTF8 ON rides with PWD.
// feat_refused: the same, but no OPTS without a feature list. server_ends_at_feat: a 421 to FEAT
// ends the login after the first write. tls_off: there is no AUTH, so FEAT rides with USER.
// tls_required: a 534 to AUTH stops everything before USER.
INSTANTIATE_TEST_SUITE_P(Login, PipelinedLogin,
                         ::testing::Values(
                             PipelinedLoginCase{
                                 "auth_refused",
                                 "",
                                 "",
                                 engine::TlsMode::Auto,
                                 {{"FEAT", "AUTH TLS"}, {"USER alice"}, {"PASS secret"}, {"OPTS UTF8 ON", "PWD"}},
                                 0},
                             PipelinedLoginCase{"feat_refused",
                                                "502 FEAT not implemented.",
                                                "",
                                                engine::TlsMode::Auto,
                                                {{"FEAT", "AUTH TLS"}, {"USER alice"}, {"PASS secret"}, {"PWD"}},
                                                0},
                             PipelinedLoginCase{"server_ends_at_feat",
                                                "421 Too many users.",
                                                "",
                                                engine::TlsMode::Auto,
                                                {{"FEAT", "AUTH TLS"}},
                                                FtpError::ConnectionRefused},
                             PipelinedLoginCase{"tls_off",
                                                "",
                                                "",
                                                engine::TlsMode::Off,
                                                {{"FEAT", "USER alice"}, {"PASS secret"}, {"OPTS UTF8 ON", "PWD"}},
                                                0},
                             PipelinedLoginCase{"tls_required",
                                                "",
                                                "534 Not now.",
                                                engine::TlsMode::Require,
                                                {{"FEAT", "AUTH TLS"}},
                                                FtpError::DowngradeRefused}),
                         [](const auto& info) { return std::string(info.param.name); });

struct GreetingCase {
    const char* name;
    std::string greeting;
    bool connects;
    // The expected lastError(), where 0 means the session opened without error.
    std::int16_t code;
};

class Greetings : public ::testing::TestWithParam<GreetingCase> { };

TEST_P(Greetings, DecideWhetherTheSessionOpens)
{
    ScriptedFtpServer server;
    server.setGreeting(GetParam().greeting);
    ClientUnderTest client(server.port(), "alice", "secret", 500ms);
    // Connect returns true even when the greeting refuses the session. The refusal shows only in
    // IsConnected() and the error code.
    EXPECT_TRUE(client.ftp.Connect()) << "a refusal is not a failure of the call";
    EXPECT_EQ(client.ftp.IsConnected(), GetParam().connects);
    // The last description is printed on mismatch so the reason for the code is visible.
    EXPECT_EQ(client.lastError(), GetParam().code) << (client.descriptions.empty() ? "" : client.descriptions.back());
}

INSTANTIATE_TEST_SUITE_P(
    Connect, Greetings,
    ::testing::Values(GreetingCase{"plain", "220 ready", true, 0},
                      GreetingCase{"multi_line", "220-Welcome\r\n220-to the\r\n220 server", true, 0},
                      GreetingCase{"wait_then_ready", "120 Ready in 1 minute\r\n220 ready", true, 0},
                      GreetingCase{"too_many_users", "421 Too many users, try later.", false,
                                   FtpError::ConnectionRefused},
                      GreetingCase{"refused_service", "530 Not for you.", false, FtpError::ConnectionRefused},
                      GreetingCase{"silent", "", false, FtpError::TimedOut},
                      GreetingCase{"not_ftp", "SSH-2.0-OpenSSH_9.2", false, FtpError::BadReply}),
    [](const auto& info) { return info.param.name; });

TEST(ScriptedLogin, RepliesSplitIntoSingleBytesStillLogIn)
{
    ScriptedFtpServer server;
    server.add({.verb = "USER", .action = FaultRule::ReplyInPieces, .text = "331-Password\r\n331 please."});
    server.add({.verb = "PASS", .action = FaultRule::ReplyInPieces, .text = "230 Logged in."});
    server.add({.verb = "PWD", .action = FaultRule::ReplyInPieces, .text = "257 \"/pieces\""});
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    ASSERT_TRUE(client.connect());
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/pieces");
}

TEST(ScriptedLogin, RefusedUserOrPasswordGivesLoginRefused)
{
    // A 530 to either step must give one LoginRefused and nothing else. The password "wrong" here
    // is only a label.
    for (const char* verb : {"USER", "PASS"}) {
        ScriptedFtpServer server;
        server.add({.verb = verb, .text = "530 Login incorrect."});
        ClientUnderTest client(server.port(), "alice", "wrong", 2s);
        EXPECT_TRUE(client.ftp.Connect());
        EXPECT_FALSE(client.ftp.IsConnected()) << verb;
        EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::LoginRefused}) << verb;
    }
}

TEST(ScriptedLogin, NobodyListeningGivesConnectionRefused)
{
    // A freshly picked free loopback port has no listener, so the connect attempt is refused.
    const auto port = freeLoopbackPortBlock(1);
    ClientUnderTest client(port, "alice", "secret", 2s);
    EXPECT_TRUE(client.ftp.Connect());
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::ConnectionRefused});
}

TEST(ScriptedLogin, UnknownHostGivesHostNotResolvedWithoutAnyLookup)
{
    // Port 21 is never used, because the injected resolver returns no address.
    ClientUnderTest client(21, "alice", "secret", 2s);
    std::vector<std::string> asked;
    // The resolver records each host it is asked about and returns an empty list, which the client
    // must report as HostNotResolved.
    client.ftp.setResolver([&](const std::string& host, std::uint16_t) {
        asked.push_back(host);
        return std::vector<engine::SocketAddress>{};
    });
    client.ftp.ServerHost = "no-such-host.quindo";
    EXPECT_TRUE(client.ftp.Connect());
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(asked, Strings{"no-such-host.quindo"});
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::HostNotResolved});

    // An empty host fails with the same code, but asked keeps its single entry, so the resolver
    // was not called.
    client.ftp.ServerHost = "";
    client.ftp.Connect();
    EXPECT_EQ(asked.size(), 1u) << "an empty host is refused before any lookup";
    EXPECT_EQ(client.lastError(), FtpError::HostNotResolved);
}

// Builds a loopback address of the given family inside the storage of a SocketAddress, with length
// set to match that family's struct. Any family other than AF_INET6 gets the IPv4 loopback. The
// port is set last, after the family field is written.
engine::SocketAddress loopbackAddress(int family, std::uint16_t port)
{
    engine::SocketAddress address;
    if (family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        address.length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.length = sizeof(sockaddr_in);
    }
    address.setPort(port);
    return address;
}

TEST(ScriptedLogin, TriesEachResolvedAddressInTurn)
{
    ScriptedFtpServer server;  // listens on 127.0.0.1 only, so ::1 refuses
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    client.ftp.ServerHost = "localhost";
    client.ftp.setResolver([](const std::string&, std::uint16_t port) {
        return std::vector<engine::SocketAddress>{loopbackAddress(AF_INET6, port), loopbackAddress(AF_INET, port)};
    });
    EXPECT_TRUE(client.connect()) << (client.descriptions.empty() ? "" : client.descriptions.back());
}

TEST(ScriptedLogin, PortsOutsideTheRangeAreRefusedWithACode)
{
    ScriptedFtpServer server;
    // ServerPort is a double. Zero, negative, above 65535, fractional, NaN and huge values each
    // must be refused with InvalidArgument.
    for (const double port : {0.0, -21.0, 65536.0, 21.5, std::nan(""), 1e300}) {
        ClientUnderTest client(server.port(), "alice", "secret", 2s);
        client.ftp.ServerPort = port;
        EXPECT_TRUE(client.ftp.Connect());
        EXPECT_FALSE(client.ftp.IsConnected()) << port;
        EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::InvalidArgument}) << port;
    }
    // A server with no commands shows that each bad port was refused before any login was
    // attempted.
    EXPECT_TRUE(server.commands().empty());
}

TEST_F(ScriptedSession, DirectoryOperationsSendTheirCommands)
{
    // The times = 1 rules are used up in order. The first answers the login PWD with "/", the
    // second answers the PWD after CWD docs.
    server.add({.verb = "PWD", .times = 1, .text = "257 \"/\""});
    server.add({.verb = "PWD", .times = 1, .text = "257 \"/docs\""});
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.ChangeDirectory("docs"));
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/docs");
    // After CDUP the directory is "/" with no further PWD sent, as the expected command list
    // shows. The parent of "/docs" is worked out by the client itself.
    EXPECT_TRUE(client.ftp.ChangeDirectory(".."));
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/");
    EXPECT_TRUE(client.ftp.MakeDirectory("new dir"));
    EXPECT_TRUE(client.ftp.RemoveDirectory("old"));
    EXPECT_TRUE(client.ftp.DeleteFile("mi fichero.txt"));
    // Arguments with spaces or non-ASCII letters go out verbatim after a single space.
    EXPECT_EQ(afterLogin(server),
              (Strings{"CWD docs", "PWD", "CDUP", "MKD new dir", "RMD old", "DELE mi fichero.txt"}));
    EXPECT_TRUE(client.errors.empty());
}

// A directory the listing does not vouch for is asked of the server with
// PWD, in the same write as CWD; a refused change keeps the directory.
TEST_F(ScriptedSession, ChangeOfDirectorySendsPwdInTheSameWrite)
{
    // These rules answer in turn: the login PWD, then the PWD sent with the refused CWD, then the
    // PWD after CWD docs.
    server.add({.verb = "PWD", .times = 1, .text = "257 \"/\""});
    server.add({.verb = "PWD", .times = 1, .text = "257 \"/elsewhere\""});
    server.add({.verb = "PWD", .times = 1, .text = "257 \"/docs\""});
    // Only the first CWD is refused. The "/elsewhere" reply that rode with it must be ignored, so
    // RemoteDirectory stays "/".
    server.add({.verb = "CWD", .times = 1, .text = "550 No such directory."});
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.ChangeDirectory("nowhere"));
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/");
    EXPECT_EQ(client.lastError(), FtpError::CommandRefused);
    // The error description names the refused command along with its code.
    EXPECT_NE(client.descriptions.back().find("CWD nowhere"), std::string::npos) << client.descriptions.back();
    EXPECT_TRUE(client.ftp.ChangeDirectory("docs"));
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/docs");
    const auto writes = server.commandsByRead();
    ASSERT_GE(writes.size(), 2u);
    // The last two reads each hold a CWD together with its PWD, whether the change failed or
    // succeeded.
    EXPECT_EQ(writes[writes.size() - 2], (Strings{"CWD nowhere", "PWD"}));
    EXPECT_EQ(writes.back(), (Strings{"CWD docs", "PWD"}));
}

TEST_F(ScriptedSession, RefusedDirectoryOperationsFailWithCommandRefused)
{
    // Both 4xx and 5xx refusals must map to CommandRefused and leave the session open.
    server.add({.verb = "CWD", .text = "550 No such directory."});
    server.add({.verb = "MKD", .text = "550 Exists."});
    server.add({.verb = "RMD", .text = "450 Busy."});
    server.add({.verb = "DELE", .text = "553 Not allowed."});
    ASSERT_TRUE(client.connect());
    const std::string before = client.ftp.RemoteDirectory();
    EXPECT_FALSE(client.ftp.ChangeDirectory("nowhere"));
    EXPECT_EQ(client.ftp.RemoteDirectory(), before);
    EXPECT_FALSE(client.ftp.MakeDirectory("d"));
    EXPECT_FALSE(client.ftp.RemoveDirectory("d"));
    EXPECT_FALSE(client.ftp.DeleteFile("f"));
    // One CommandRefused for each of the four calls, in the order they were made.
    EXPECT_EQ(client.errors, std::vector<std::int16_t>(4, FtpError::CommandRefused));
    EXPECT_TRUE(client.ftp.IsConnected());
}

TEST_F(ScriptedSession, ArgumentsWithLineBreaksOrNulAreNeverSent)
{
    ASSERT_TRUE(client.connect());
    // The s suffix keeps the embedded NUL; built from a plain char pointer, "a\0b" would stop at
    // "a". A CR or LF would end the command line early, so "a\r\nDELE b" would also send a DELE.
    const std::string bad[] = {"a\r\nDELE b"s, "a\nb"s, "a\rb"s, "a\0b"s};
    for (const auto& name : bad) {
        EXPECT_FALSE(client.ftp.ChangeDirectory(name));
        EXPECT_FALSE(client.ftp.MakeDirectory(name));
        EXPECT_FALSE(client.ftp.RemoveDirectory(name));
        EXPECT_FALSE(client.ftp.DeleteFile(name));
        EXPECT_FALSE(client.ftp.GetFile("safe", name));
        EXPECT_FALSE(client.ftp.PutFile("safe", name));
        EXPECT_FALSE(client.ftp.OpenListing(name, true));
    }
    // Four names times seven calls give 28 InvalidArgument errors, and none of them reached the
    // server.
    EXPECT_EQ(client.errors, std::vector<std::int16_t>(std::size(bad) * 7, FtpError::InvalidArgument));
    EXPECT_TRUE(afterLogin(server).empty());
    EXPECT_TRUE(client.ftp.IsConnected());
}

// With no session, the three commands fail with NotConnected. ReadText returns "" and zeroes
// ReadCount, and CloseListing and Disconnect succeed without recording an error, hence exactly
// three errors.
TEST_F(ScriptedSession, OperationsWithoutASessionFailWithNotConnected)
{
    EXPECT_FALSE(client.ftp.ChangeDirectory("a"));
    EXPECT_FALSE(client.ftp.GetFile("a", "a"));
    EXPECT_FALSE(client.ftp.OpenListing("", true));
    client.ftp.ReadCount = 512;
    EXPECT_EQ(client.ftp.ReadText(), "");
    EXPECT_EQ(client.ftp.ReadCount, 0);
    EXPECT_TRUE(client.ftp.CloseListing());
    EXPECT_TRUE(client.ftp.Disconnect());
    EXPECT_EQ(client.errors, std::vector<std::int16_t>(3, FtpError::NotConnected));
}

TEST_F(ScriptedSession, ServiceClosingInMidSessionEndsTheSession)
{
    // A 421 in mid-session ends the session, and later calls fail with NotConnected rather than
    // reconnecting.
    server.add({.verb = "CWD", .text = "421 Service not available, closing control connection."});
    server.add({.verb = "CWD", .action = FaultRule::Close});
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.ChangeDirectory("x"));
    EXPECT_EQ(client.lastError(), FtpError::NotConnected);
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_FALSE(client.ftp.MakeDirectory("y"));
    EXPECT_EQ(client.lastError(), FtpError::NotConnected);
    // Disconnect on a session that has already ended still reports success.
    EXPECT_TRUE(client.ftp.Disconnect());
}

TEST_F(ScriptedSession, ServiceClosingBeforeTheEndOfATransferKeepsTheOldFile)
{
    server.setFile("f", "new content");
    // The 150 and the 421 arrive together, so the transfer ends before any data completes it.
    server.add({.verb = "RETR", .text = "150 Opening.\r\n421 Shutting down."});
    local.write("f", "old content");
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(client.lastError(), FtpError::NotConnected);
    EXPECT_FALSE(client.ftp.IsConnected());
    // The old local file is untouched and no temporary file is left, so nothing partial replaces
    // it.
    EXPECT_EQ(local.read("f"), "old content");
    EXPECT_FALSE(hasTempFiles(local.path()));
}

TEST_F(ScriptedSession, SilentServerTimesOutAndDropsTheSession)
{
    // An empty text sends no reply at all, so the CWD waits out the 2s timeout.
    server.add({.verb = "CWD", .text = ""});
    ASSERT_TRUE(client.connect());
    const int hooksBefore = client.hookCalls;
    EXPECT_FALSE(client.ftp.ChangeDirectory("x"));
    EXPECT_EQ(client.lastError(), FtpError::TimedOut);
    EXPECT_GT(client.hookCalls, hooksBefore) << "window events keep running while the call waits";
    EXPECT_NE(client.descriptions.back().find("CWD"), std::string::npos) << "the error names the step";
    EXPECT_FALSE(client.ftp.IsConnected()) << "a late reply would answer the wrong command";
}

// The EPSV refusal makes this RETR fall back to PASV. The later LIST goes straight to PASV without
// trying EPSV again.
TEST_F(ScriptedSession, EpsvRefusedFallsBackToPasvForTheRestOfTheSession)
{
    server.add({.verb = "EPSV", .text = "500 EPSV not understood."});
    server.setFile("a", "alpha");
    server.setListing("-rw-r--r-- 1 u g 5 Jan 1 00:00 a\r\n");
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.GetFile("a", "a"));
    EXPECT_EQ(client.readListing().size(), 1u);
    // The expected order: TYPE I, SIZE a, EPSV, PASV, RETR a, PASV, LIST. EPSV appears only once
    // in the session.
    EXPECT_EQ(afterLogin(server), (Strings{"TYPE I", "SIZE a", "EPSV", "PASV", "RETR a", "PASV", "LIST"}));
    EXPECT_EQ(local.read("a"), "alpha");
}

TEST_F(ScriptedSession, PasvAddressIsIgnoredInFavourOfTheControlPeer)
{
    server.add({.verb = "EPSV", .text = "502 No."});
    // Nothing listens on 127.0.0.2: following the reply would fail.
    server.add({.verb = "PASV", .text = "227 Entering Passive Mode (127,0,0,2,{p1},{p2})."});
    server.setFile("a", "alpha");
    ASSERT_TRUE(client.connect());
    // The client must connect the data channel to the control connection's peer and take only the
    // port from the reply.
    EXPECT_TRUE(client.ftp.GetFile("a", "a")) << (client.descriptions.empty() ? "" : client.descriptions.back());
    EXPECT_EQ(local.read("a"), "alpha");
}

TEST_F(ScriptedSession, UnreadablePasvPortFailsWithBadReply)
{
    server.add({.verb = "EPSV", .text = "500 No."});
    // PASV gives six numbers from 0 to 255, the last two making the port. 300 cannot be one of
    // them, so the reply is unreadable.
    server.add({.verb = "PASV", .text = "227 Passive (127,0,0,1,300,1)"});
    server.setFile("a", "alpha");
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.GetFile("a", "a"));
    EXPECT_EQ(client.lastError(), FtpError::BadReply);
    // A bad passive reply fails the one transfer only. The session stays open and no local file or
    // temporary file is created.
    EXPECT_TRUE(client.ftp.IsConnected());
    EXPECT_FALSE(std::filesystem::exists(local.path() / "a"));
    EXPECT_FALSE(hasTempFiles(local.path()));
}

TEST(ScriptedPassive, UnreadableEpsvReplyFallsBackToPasvForTheSession)
{
    for (const char* garbled :
         {"229 Extended Passive (|||99999|)", "229 Entering Extended Passive Mode", "229 (|||x|)"}) {
        ScriptedFtpServer server;
        TempDir local;
        CurrentDirectory inLocal(local.path());
        server.add({.verb = "EPSV", .text = garbled});
        server.setFile("a", "alpha");
        server.setFile("b", "beta");
        ClientUnderTest client(server.port(), "alice", "secret", 2s);
        ASSERT_TRUE(client.connect());
        EXPECT_TRUE(client.ftp.GetFile("a", "a")) << garbled;
        EXPECT_TRUE(client.ftp.GetFile("b", "b")) << garbled;
        // Each garbled reply falls back to PASV within the same transfer, and the second download
        // skips EPSV entirely. No error is recorded, because both files arrive.
        EXPECT_EQ(afterLogin(server),
                  (Strings{"TYPE I", "SIZE a", "EPSV", "PASV", "RETR a", "SIZE b", "PASV", "RETR b"}));
        EXPECT_EQ(local.read("a"), "alpha");
        EXPECT_EQ(local.read("b"), "beta");
        EXPECT_FALSE(hasTempFiles(local.path()));
        EXPECT_TRUE(client.errors.empty()) << garbled;
    }
}

TEST_F(ScriptedSession, DataConnectionDroppedMidTransferLeavesTheOldFileAndTheSession)
{
    server.setFile("big", std::string(200000, 'n'));
    // The data connection is dropped after 5000 of the 200000 bytes.
    server.add({.verb = "RETR", .action = FaultRule::DropData, .bytes = 5000});
    local.write("big", "old content");
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.GetFile("big", "big"));
    EXPECT_EQ(client.lastError(), FtpError::DataConnectionFailed);
    EXPECT_EQ(local.read("big"), "old content");
    EXPECT_FALSE(hasTempFiles(local.path()));
    EXPECT_TRUE(client.ftp.IsConnected());
    // A failed data connection leaves the control connection in step, so a later command still
    // succeeds.
    EXPECT_TRUE(client.ftp.MakeDirectory("after"));
}

TEST_F(ScriptedSession, ShortFileReportedCompleteIsStillAFailure)
{
    server.setFile("f", std::string(100, 'x'));
    // SIZE claims 5000 bytes but only 100 arrive with a normal end. The shortfall alone must fail
    // the download and keep the file from appearing.
    server.add({.verb = "SIZE", .text = "213 5000"});
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(client.lastError(), FtpError::DataConnectionFailed);
    EXPECT_FALSE(std::filesystem::exists(local.path() / "f"));
    EXPECT_FALSE(hasTempFiles(local.path()));
}

TEST_F(ScriptedSession, IdleDataConnectionTimesOutAndAbortsWithoutLosingTheSession)
{
    server.setFile("f", std::string(100000, 'x'));
    // The data connection goes quiet after 1000 bytes, and the client's 2s timeout ends the wait.
    server.add({.verb = "RETR", .action = FaultRule::StallData, .bytes = 1000});
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(client.lastError(), FtpError::TimedOut);
    EXPECT_TRUE(client.ftp.IsConnected());
    EXPECT_TRUE(client.ftp.MakeDirectory("after"));
    // A stalled transfer is ended with ABOR and then NOOP, which keeps replies matched to commands
    // before MKD after goes out.
    EXPECT_EQ(afterLogin(server), (Strings{"TYPE I", "SIZE f", "EPSV", "RETR f", "ABOR", "NOOP", "MKD after"}));
    EXPECT_FALSE(hasTempFiles(local.path()));
}

TEST_F(ScriptedSession, RefusedRetrieveLeavesNothingBehind)
{
    local.write("keep", "mine");
    ASSERT_TRUE(client.connect());
    // GetFile takes the local name first. "missing" does not exist on the server, and the refusal
    // must leave the local "keep" as it was.
    EXPECT_FALSE(client.ftp.GetFile("keep", "missing"));
    EXPECT_EQ(client.lastError(), FtpError::CommandRefused);
    EXPECT_EQ(local.read("keep"), "mine");
    EXPECT_FALSE(hasTempFiles(local.path()));
}

// With EPSV and the data command in one write, a server may refuse the command and close its
// passive port at once: the refusal it already sent is the answer, not the connection it caused
// to fail, and it is told with the command it answers.
TEST(ScriptedPassive, ARefusalAlreadySentWinsOverTheDataConnectionItClosed)
{
    struct Row {
        const char* verb;
        const char* refusal;
        const char* command;
    };
    // Each row gives the refused verb, the server's refusal text, and the command line the error
    // description must name.
    for (const Row& row : {Row{"RETR", "550 missing: No such file", "RETR missing"},
                           Row{"STOR", "553 Not allowed here", "STOR refused.txt"}}) {
        SCOPED_TRACE(row.verb);
        ScriptedFtpServer server;
        server.setFile("first", "uno");
        TempDir local;
        CurrentDirectory inLocal{local.path()};
        local.write("refused.txt", "dos");
        ClientUnderTest client{server.port(), "alice", "secret", 2s};
        ASSERT_TRUE(client.connect());
        // A first download teaches the session that EPSV works, so the next data command goes out behind it.
        ASSERT_TRUE(client.ftp.GetFile("first", "first"));
        // The passive reply points at port 1, so the data connection it leads to cannot succeed.
        // The refusal is the only right outcome.
        server.add({.verb = "EPSV", .times = 1, .text = "229 Entering Extended Passive Mode (|||1|)"});
        // An upload refused under its temporary name is tried once more under its own.
        server.add({.verb = row.verb, .times = std::string(row.verb) == "STOR" ? 2 : 1, .text = row.refusal});
        if (std::string(row.verb) == "RETR")
            EXPECT_FALSE(client.ftp.GetFile("missing", "missing"));
        else
            EXPECT_FALSE(client.ftp.PutFile("refused.txt", "refused.txt"));
        EXPECT_EQ(client.lastError(), FtpError::CommandRefused);
        ASSERT_FALSE(client.descriptions.empty());
        // The description must name both the refused command and the server's own text.
        EXPECT_NE(client.descriptions.back().find(row.command), std::string::npos) << client.descriptions.back();
        EXPECT_NE(client.descriptions.back().find(row.refusal), std::string::npos) << client.descriptions.back();
        // A successful MKD shows that no reply was left unread or matched to the wrong command.
        EXPECT_TRUE(client.ftp.MakeDirectory("after")) << "the session is in step";
    }
}

TEST_F(ScriptedSession, CompleteDownloadReplacesTheOldFileKeepingItsMode)
{
    server.setFile("f", "new content");
    // The old file is longer than the new content, so an exact match below also shows the file was
    // not just overwritten in place without truncation.
    const auto path = local.write("f", "old content, longer than the new one");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(local.read("f"), "new content");
    // The owner-only read and write mode of the replaced file must survive the download.
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(hasTempFiles(local.path()));
}

TEST_F(ScriptedSession, DownloadOntoADirectoryFailsAndLeavesIt)
{
    server.setFile("d", "content");
    // The local target "d" is a directory holding a file, so a download onto it must fail with
    // LocalFileError and leave both as they were.
    std::filesystem::create_directory(local.path() / "d");
    local.write("d/inside", "kept");
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.GetFile("d", "d"));
    EXPECT_EQ(client.lastError(), FtpError::LocalFileError);
    EXPECT_EQ(local.read("d/inside"), "kept");
    EXPECT_FALSE(hasTempFiles(local.path()));
    EXPECT_TRUE(client.ftp.IsConnected());
}

TEST_F(ScriptedSession, UnsafeLocalNamesAreRefusedBeforeAnythingIsSent)
{
    ASSERT_TRUE(client.connect());
    // An empty name, the dot entries, parent escapes, subpaths and absolute paths are all refused.
    // A local name has to be a plain file name in the current directory.
    for (const auto& name : {""s, "."s, ".."s, "../escape"s, "sub/dir"s, "/etc/passwd"s}) {
        EXPECT_FALSE(client.ftp.GetFile(name, "remote")) << name;
        EXPECT_EQ(client.lastError(), FtpError::InvalidArgument) << name;
    }
    EXPECT_TRUE(afterLogin(server).empty());
}

TEST_F(ScriptedSession, TextModeConvertsLineEndsBothWays)
{
    // The download has CRLF endings and a lone CR. Text mode must turn CRLF into LF and leave the
    // lone CR as it is.
    server.setFile("down.txt", "one\r\ntwo\r\nlone\rcr\r\n");
    // The upload mixes LF and CRLF. Text mode must turn "a\nb\r\nc" into "a\r\nb\r\nc", adding no
    // second CR before an existing CRLF.
    local.write("up.txt", "a\nb\r\nc");
    ASSERT_TRUE(client.connect());
    client.ftp.BinaryTransfer = false;
    EXPECT_TRUE(client.ftp.GetFile("down.txt", "down.txt"));
    EXPECT_TRUE(client.ftp.PutFile("up.txt", "up.txt"));
    client.ftp.BinaryTransfer = true;
    EXPECT_TRUE(client.ftp.PutFile("up.txt", "raw.txt"));
    EXPECT_EQ(local.read("down.txt"), "one\ntwo\nlone\rcr\n");
    EXPECT_EQ(server.storedFile("up.txt"), "a\r\nb\r\nc");
    EXPECT_EQ(server.storedFile("raw.txt"), "a\nb\r\nc");
    EXPECT_EQ(
        maskTemporaryNames(afterLogin(server)),
        (Strings{"TYPE I", "SIZE down.txt", "TYPE A", "EPSV", "RETR down.txt", "EPSV", "STOR .up.txt.quindo-part-*",
                 "RNFR .up.txt.quindo-part-*", "RNTO up.txt", "TYPE I", "EPSV", "STOR .raw.txt.quindo-part-*",
                 "SIZE .raw.txt.quindo-part-*", "RNFR .raw.txt.quindo-part-*", "RNTO raw.txt"}));
}

TEST_F(ScriptedSession, SizeFromThe150ReplyWhenSizeIsRefused)
{
    server.setFile("f", std::string(1000, 'x'));
    // With SIZE refused, the only size on offer is the "(1000 bytes)" in the 150 reply below.
    server.add({.verb = "SIZE", .text = "502 No SIZE here."});
    server.add({.verb = "RETR", .text = "150 Opening BINARY mode data connection for f (1000 bytes)."});
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.GetFile("f", "f"));
    ASSERT_FALSE(client.percents.empty());
    EXPECT_EQ(client.percents.front(), 0);
    EXPECT_EQ(client.percents.back(), 100);
    // A size read from the 150 reply gives steps between 0 and 100.
    EXPECT_GT(client.percents.size(), 2u) << "a known size gives intermediate steps";
}

TEST_F(ScriptedSession, ZeroByteFileGivesZeroThenOneHundred)
{
    server.setFile("empty", "");
    local.write("nothing", "");
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.GetFile("empty", "empty"));
    // A zero-byte transfer reports exactly 0 then 100, with no steps in between.
    EXPECT_EQ(client.percents, (std::vector<std::int16_t>{0, 100}));
    client.percents.clear();
    EXPECT_TRUE(client.ftp.PutFile("nothing", "nothing"));
    EXPECT_EQ(client.percents, (std::vector<std::int16_t>{0, 100}));
    // The empty download still creates the local file.
    EXPECT_TRUE(std::filesystem::exists(local.path() / "empty"));
}

TEST_F(ScriptedSession, ListingDeliversOneLineAtATimeWithItsLineEnd)
{
    const std::string longName(2000, 'n');
    const std::string longLine = "-rw-r--r-- 1 u g 1 Jan 1 00:00 " + longName + "\r\n";
    const std::string tooLong = "-rw-r--r-- 1 u g 1 Jan 1 00:00 " + std::string(40000, 'z') + "\r\n";
    // The listing mixes a 2000-character name, a line over 40000 bytes, an LF-only line and a last
    // line with no ending.
    server.setListing("total 2\r\n" + longLine + tooLong + "lf only\n" + "last without end");
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(client.ftp.OpenListing("", true));
    // The line over 40000 bytes is left out: it is skipped and reading goes on. Its length would
    // not fit ReadCount, an int16_t that stops at 32767.
    const Strings expected = {"total 2\r\n", longLine, "lf only\n", "last without end"};
    for (const auto& line : expected) {
        // ReadCount is set to 512 before each read, yet the line of over 2000 bytes comes back
        // whole. ReadCount then holds its real length.
        client.ftp.ReadCount = 512;
        EXPECT_EQ(client.ftp.ReadText(), line);
        EXPECT_EQ(client.ftp.ReadCount, static_cast<std::int16_t>(line.size()));
    }
    client.ftp.ReadCount = 512;
    // An empty result with ReadCount 0 marks the end of the listing.
    EXPECT_EQ(client.ftp.ReadText(), "");
    EXPECT_EQ(client.ftp.ReadCount, 0);
    EXPECT_TRUE(client.ftp.CloseListing());
    EXPECT_TRUE(client.errors.empty());
    EXPECT_TRUE(client.ftp.MakeDirectory("after")) << "the final reply of LIST was read";
}

TEST_F(ScriptedSession, ListingWithBothRepliesInOneReadAndAnEmptyListing)
{
    // The 150 and the 226 arrive in one read, with no listing data between them.
    server.add({.verb = "LIST", .text = "150 Here.\r\n226 Done."});
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.readListing().empty());
    EXPECT_TRUE(client.ftp.MakeDirectory("after"));
    EXPECT_TRUE(client.errors.empty());
}

TEST_F(ScriptedSession, ListingClosedEarlyAbortsAndKeepsTheSession)
{
    std::string many;
    // The 50000 lines are far more than one read delivers, so the listing is still flowing when it
    // is closed.
    for (int i = 0; i < 50000; ++i)
        many += "-rw-r--r-- 1 u g 1 Jan 1 00:00 file" + std::to_string(i) + "\r\n";
    server.setListing(many);
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(client.ftp.OpenListing("", true));
    client.ftp.ReadCount = 512;
    EXPECT_FALSE(client.ftp.ReadText().empty());
    // Closing early aborts the rest. No error is recorded and the next command succeeds.
    EXPECT_TRUE(client.ftp.CloseListing());
    EXPECT_TRUE(client.ftp.MakeDirectory("after"));
    EXPECT_TRUE(client.errors.empty());
}

// A listing that never ends is read up to its bounds and no further: the
// failure names the bound, the rest is aborted and the session goes on.
TEST(ScriptedListing, AnEndlessListingStopsAtItsBoundsAndTheSessionGoesOn)
{
    struct Case {
        const char* name;
        std::string line;
        // The largest number of lines the client may read, passed as settings.maxListingLines.
        std::size_t maxLines;
        // The largest number of bytes the client may read, passed as settings.maxListingBytes.
        std::size_t maxBytes;
        // The exact number of lines expected. 0 switches the check to the byte total instead.
        std::size_t linesDelivered;
    };
    const std::string shortLine = "-rw-r--r-- 1 u g 5 Jan 1 00:00 a\r\n";
    const std::string undeliverable = "-rw-r--r-- 1 u g 5 Jan 1 00:00 " + std::string(40000, 'z') + "\r\n";
    // lines: a 1000-line cap with a huge byte cap must deliver exactly 1000 lines. bytes: a 64 KiB
    // cap must deliver no more than 65536 bytes. lines_too_long_to_deliver: every line is too long
    // to hand over, so nothing is delivered before the 1 MiB cap.
    const std::vector<Case> cases{
        {"lines", shortLine, 1000, std::size_t{1} << 30, 1000},
        {"bytes", shortLine, 1000000, 64 * 1024, 0},
        {"lines_too_long_to_deliver", undeliverable, 1000000, 1024 * 1024, 0},
    };
    for (const Case& c : cases) {
        ScriptedFtpServer server;
        server.setListing(c.line);
        server.repeatListing();
        server.setFile("a", "alpha");
        TempDir local;
        CurrentDirectory inLocal(local.path());
        ClientUnderTest client(server.port(), "alice", "secret", 5s);
        auto settings = quickSettings(5s);
        settings.maxListingLines = c.maxLines;
        settings.maxListingBytes = c.maxBytes;
        client.ftp.setSettings(settings);
        ASSERT_TRUE(client.connect()) << c.name;

        const auto start = std::chrono::steady_clock::now();
        const Strings lines = client.readListing();
        // Finishing within 4s, under the 5s timeout, shows the reading stopped at a bound rather
        // than on a timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << c.name;
        if (c.linesDelivered > 0) {
            EXPECT_EQ(lines.size(), c.linesDelivered) << c.name;
        } else {
            std::size_t bytes = 0;
            for (const auto& line : lines)
                bytes += line.size();
            EXPECT_LE(bytes, c.maxBytes) << c.name;
            // The server sending more than half the byte bound shows the client read on towards
            // the bound rather than stopping at once.
            EXPECT_GT(server.listingBytesSent(), c.maxBytes / 2) << c.name;
        }
        EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::ListingTooLong}) << c.name;
        // The directory is still "/" and the next transfer works, so the session is intact after
        // the cut-off listing.
        EXPECT_EQ(client.ftp.RemoteDirectory(), "/") << c.name;
        EXPECT_TRUE(client.ftp.GetFile("a", "a")) << c.name;
        EXPECT_EQ(local.read("a"), "alpha") << c.name;
        // SIZE: no size was kept from the listing cut short.
        EXPECT_EQ(afterLogin(server), (Strings{"EPSV", "LIST", "ABOR", "NOOP", "TYPE I", "SIZE a", "EPSV", "RETR a"}))
            << c.name;
    }
}

TEST_F(ScriptedSession, NamesInAnyEncodingGoBackByteForByte)
{
    // The name is passed through as raw bytes and never re-encoded.
    const std::string latin1 = "caf\xe9 \xf1u.txt";  // not valid UTF-8
    server.setListing("-rw-r--r-- 1 u g 4 Jan 1 00:00 " + latin1 + "\r\n");
    server.setFile(latin1, "data");
    ASSERT_TRUE(client.connect());
    // The listing line must carry the name's bytes unchanged.
    const Strings lines = client.readListing();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(latin1), std::string::npos);
    EXPECT_TRUE(client.ftp.GetFile(latin1, latin1));
    EXPECT_TRUE(client.ftp.DeleteFile(latin1));
    EXPECT_TRUE(client.ftp.ChangeDirectory(latin1));
    const Strings sent = afterLogin(server);
    // The indices assume no SIZE before RETR, because the size comes from the complete listing
    // line: EPSV, LIST, TYPE I, EPSV, then RETR at index 4, DELE at 5 and CWD at 6.
    EXPECT_EQ(sent.at(4), "RETR " + latin1);
    EXPECT_EQ(sent.at(5), "DELE " + latin1);
    EXPECT_EQ(sent.at(6), "CWD " + latin1);
    EXPECT_EQ(local.read(latin1), "data");
}

TEST_F(ScriptedSession, CallsNestedInTheEventHookAreRefusedAsBusy)
{
    // A 3 MiB file is large enough for progress events to fire many times during the transfer.
    server.setFile("f", std::string(3 << 20, 'x'));
    // A slow RETR keeps the call running across many hook intervals, however
    // fast the loopback moves the file.
    server.add({.verb = "RETR", .action = FaultRule::Run, .run = [] { std::this_thread::sleep_for(300ms); }});
    ASSERT_TRUE(client.connect());
    bool tried = false;
    bool nestedResult = true;
    client.onHook = [&] {
        // Only the first hook call tries the nested call, so exactly one Busy is expected.
        if (tried)
            return;
        tried = true;
        // This call happens while GetFile is still running, so it must be refused at once.
        nestedResult = client.ftp.ChangeDirectory("elsewhere");
    };
    EXPECT_TRUE(client.ftp.GetFile("f", "f"));
    EXPECT_TRUE(tried);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::Busy});
    // The nested refusal does not disturb the outer download, which arrives in full.
    EXPECT_EQ(local.read("f").size(), 3u << 20);
    const Strings sent = afterLogin(server);
    // The refused call sent nothing.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "CWD elsewhere"), 0);
}

TEST_F(ScriptedSession, DisconnectFromInsideATransferStopsItAndClosesAfterwards)
{
    server.setFile("f", std::string(100000, 'x'));
    server.add({.verb = "RETR", .action = FaultRule::StallData, .bytes = 1000});
    ASSERT_TRUE(client.connect());
    bool disconnected = false;
    client.onHook = [&] {
        // Once bytes have come: the first event comes before the server answers RETR.
        if (!disconnected && !client.percents.empty() && client.percents.back() >= 1) {
            disconnected = true;
            // Disconnect is called from inside the running GetFile. It must clear the session and
            // its temporary file before it returns.
            client.ftp.Disconnect();
            EXPECT_FALSE(client.ftp.IsConnected());
            // The window ends the program straight after: nothing may wait for the call to unwind.
            EXPECT_FALSE(hasTempFiles(local.path()));
        }
    };
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    // The interrupted GetFile then returns false with Cancelled.
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_FALSE(hasTempFiles(local.path()));
    EXPECT_TRUE(server.waitForDisconnect(5000));
    // QUIT is still the last command sent, after the transfer has unwound.
    EXPECT_EQ(afterLogin(server).back(), "QUIT");
}

TEST_F(ScriptedSession, ADownloadLandsWhereItStartedWhenTheCurrentDirectoryChanges)
{
    server.setFile("f", std::string(3 << 20, 'y'));
    ASSERT_TRUE(client.connect());
    TempDir elsewhere("quindo-elsewhere");
    bool moved = false;
    std::optional<CurrentDirectory> inElsewhere;
    // The first progress event changes the current directory while the download is under way.
    client.ftp.OnFtpProgress = [&](std::int64_t, std::int64_t, std::int16_t) {
        if (!moved) {
            moved = true;
            inElsewhere.emplace(elsewhere.path());  // the user picks another drive mid-download
        }
    };
    EXPECT_TRUE(client.ftp.GetFile("f", "f")) << client.lastError();
    // The directory guard is ended before the checks so they run in the usual directory.
    inElsewhere.reset();
    EXPECT_TRUE(moved);
    EXPECT_EQ(local.read("f").size(), 3u << 20);
    EXPECT_FALSE(hasTempFiles(local.path()));
    // Nothing, partial or whole, landed in the directory that became current during the transfer.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// The worker may reach the local file only after a round trip; by then the
// user may have picked another drive. The file still goes to, or comes from,
// the directory that was current when the transfer was asked for.
TEST_F(ScriptedSession, TransfersUseTheDirectoryOfTheCallWhenItChangesBeforeTheWorkerStarts)
{
    struct Case {
        const char* name;
        bool download;
        const char* slowVerb;
    };
    // The slow verb delays the step before the worker touches the local file: SIZE for a download,
    // EPSV for an upload.
    for (const Case& c : {Case{"download", true, "SIZE"}, Case{"upload", false, "EPSV"}}) {
        SCOPED_TRACE(c.name);
        server.setFile("f", "remote bytes");
        local.write("u", "local bytes");
        server.add({.verb = c.slowVerb, .action = FaultRule::Run, .run = [] { std::this_thread::sleep_for(300ms); }});
        // The fixture's client stays connected between loop passes, so only the first pass logs
        // in.
        if (!client.ftp.IsConnected()) {
            ASSERT_TRUE(client.connect());
        }
        TempDir elsewhere("quindo-elsewhere");
        std::optional<CurrentDirectory> inElsewhere;
        client.onHook = [&] {
            if (!inElsewhere)
                inElsewhere.emplace(elsewhere.path());  // the user picks another drive
        };
        const bool done = c.download ? client.ftp.GetFile("f", "f") : client.ftp.PutFile("u", "u");
        // The hook captures this pass's locals by reference, so it is cleared before they go out
        // of scope.
        client.onHook = nullptr;
        // The directory change must really have happened during the call for the test to mean
        // anything.
        ASSERT_TRUE(inElsewhere.has_value());
        inElsewhere.reset();
        EXPECT_TRUE(done) << client.lastError();
        if (c.download) {
            EXPECT_EQ(local.read("f"), "remote bytes");
        } else {
            EXPECT_EQ(server.storedFile("u"), "local bytes");
        }
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
        EXPECT_FALSE(hasTempFiles(local.path()));
    }
}

TEST_F(ScriptedSession, CancelOutsideATransferChangesNothing)
{
    ASSERT_TRUE(client.connect());
    // Both cancel steps succeed when there is no transfer to cancel.
    EXPECT_TRUE(client.ftp.CancelStepOne());
    EXPECT_TRUE(client.ftp.CancelStepTwo());
    server.setFile("f", "data");
    // No cancel request lingers to disturb the next transfer.
    EXPECT_TRUE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(local.read("f"), "data");
    EXPECT_TRUE(client.errors.empty());
}

TEST_F(ScriptedSession, DisconnectWhenTheServerIsAlreadyGone)
{
    // The server closes the connection in place of a reply to PWD.
    server.add({.verb = "PWD", .action = FaultRule::Close});
    ASSERT_TRUE(client.connect());
    // Disconnect still succeeds and leaves the client disconnected when the server's end is
    // already gone.
    EXPECT_TRUE(client.ftp.Disconnect());
    EXPECT_FALSE(client.ftp.IsConnected());
}

}  // namespace
}  // namespace quindo::testing
