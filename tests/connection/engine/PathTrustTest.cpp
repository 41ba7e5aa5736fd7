// What someone on the network path may not bring about: a reply slipped in
// before the TLS handshake is never believed, the password goes out in the
// clear only when the server asks for it, and a login slow on every reply
// gets as long for each as it would one command at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// How the session runs: AUTH TLS refused (the scripted default), TLS off, or TLS with a certificate that checks out.
enum class Wire { Clear, TlsOff, Tls };

const Strings EncryptedLogin = {"FEAT",   "AUTH TLS", "USER alice",   "PASS secret",
                                "PBSZ 0", "PROT P",   "OPTS UTF8 ON", "PWD"};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Sets the client up for the wire; false (the test skipped) when TLS cannot be had here.
bool prepare(Wire wire, ScriptedFtpServer& server, ClientUnderTest& client, std::chrono::milliseconds limit)
{
    if (wire == Wire::Tls) {
        const std::string why = client.encryptWith(server);
        if (!why.empty()) {
            if (runningInCi())
                ADD_FAILURE() << why;
            return false;
        }
    }
    if (wire == Wire::TlsOff) {
        auto settings = quickSettings(limit);
        settings.tlsMode = engine::TlsMode::Off;
        client.ftp.setSettings(settings);
    }
    return true;
}

struct InjectionCase {
    const char* name;
    std::string auth;
    bool connects;
    Strings commands;
};

class ReplyBeforeTheHandshake : public ::testing::TestWithParam<InjectionCase> { };

// A line behind the 234, in the same segment, would be read once encrypted
// as the reply to USER, and every reply after it one behind.
TEST_P(ReplyBeforeTheHandshake, IsNeverBelievedAndEndsTheSession)
{
    const auto& row = GetParam();
    ScriptedFtpServer server;
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    if (!prepare(Wire::Tls, server, client, 2s))
        GTEST_SKIP() << "no certificate can be made here";
    server.add({.verb = "AUTH", .text = row.auth});
    EXPECT_EQ(client.connect(), row.connects);
    if (!row.connects) {
        EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::TlsHandshakeFailed});
        EXPECT_TRUE(contains(client.descriptions.back(), "before the TLS handshake")) << client.descriptions.back();
        EXPECT_TRUE(server.waitForDisconnect(5000));
    } else {
        EXPECT_TRUE(client.ftp.IsEncrypted());
        EXPECT_TRUE(client.errors.empty()) << client.descriptions.back();
    }
    EXPECT_EQ(server.commands(), row.commands) << "neither the user name nor the password after an injection";
}

INSTANTIATE_TEST_SUITE_P(
    StartTls, ReplyBeforeTheHandshake,
    ::testing::Values(InjectionCase{"genuine", "234 Proceed.", true, EncryptedLogin},
                      InjectionCase{"reply_behind_234", "234 Proceed.\r\n230 Injected.", false, {"FEAT", "AUTH TLS"}},
                      InjectionCase{"multi_line_reply_behind_234",
                                    "234 Proceed.\r\n331-Injected\r\n331 Send the password.",
                                    false,
                                    {"FEAT", "AUTH TLS"}},
                      InjectionCase{"piece_of_a_reply_behind_234",
                                    "234 Proceed.\r\n230-Injected, the rest to come",
                                    false,
                                    {"FEAT", "AUTH TLS"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same on a data connection under PROT P: bytes in the clear ahead of its
// handshake are never taken for the file, and the failure says why.
TEST(DataBeforeTheHandshake, FailsTheTransferClearlyAndKeepsTheOldFile)
{
    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    if (!prepare(Wire::Tls, server, client, 2s))
        GTEST_SKIP() << "no certificate can be made here";
    server.setFile("f", "the server's file");
    server.add({.verb = "RETR", .times = 1, .action = FaultRule::DataInTheClear, .text = "forged content"});
    local.write("f", "older local copy");
    ASSERT_TRUE(client.connect()) << client.descriptions.back();
    ASSERT_TRUE(client.ftp.IsEncrypted());

    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::TlsHandshakeFailed});
    EXPECT_TRUE(contains(client.descriptions.back(), "before the TLS handshake")) << client.descriptions.back();
    EXPECT_EQ(local.read("f"), "older local copy");
    EXPECT_FALSE(hasTempFiles(local.path()));

    EXPECT_TRUE(client.ftp.GetFile("f", "f")) << client.descriptions.back();
    EXPECT_EQ(local.read("f"), "the server's file");
}

struct PasswordCase {
    const char* name;
    Wire wire;
    std::vector<FaultRule> rules;
    std::int16_t error;
    Strings commands;
};

class PasswordOnTheWire : public ::testing::TestWithParam<PasswordCase> { };

// In the clear PASS goes out only after a 331; under TLS, with the
// certificate checked, it rides with USER in one write, and where USER alone
// decides its own answer is dropped.
TEST_P(PasswordOnTheWire, GoesOutInTheClearOnlyWhenAskedFor)
{
    const auto& row = GetParam();
    ScriptedFtpServer server;
    for (const FaultRule& rule : row.rules)
        server.add(rule);
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    if (!prepare(row.wire, server, client, 2s))
        GTEST_SKIP() << "no certificate can be made here";
    EXPECT_EQ(client.connect(), row.error == 0);
    EXPECT_EQ(client.lastError(), row.error) << (client.descriptions.empty() ? "" : client.descriptions.back());
    if (row.error != 0) {
        EXPECT_TRUE(server.waitForDisconnect(5000));
    } else {
        EXPECT_EQ(client.ftp.RemoteDirectory(), "/");
    }
    EXPECT_EQ(server.commands(), row.commands);
    const auto writes = server.commandsByRead();
    const bool oneWrite = std::find(writes.begin(), writes.end(), Strings{"USER alice", "PASS secret"}) != writes.end();
    EXPECT_EQ(oneWrite, row.wire == Wire::Tls) << "one write for the login under TLS, never in the clear";
}

const FaultRule UserTaken{.verb = "USER", .text = "230 Welcome, no password needed."};
const FaultRule UserRefused{.verb = "USER", .text = "530 Not this user."};
const FaultRule ClosedAfterUser{.verb = "USER", .action = FaultRule::Close};
const FaultRule PasswordUnasked{.verb = "PASS", .text = "503 Login with USER first."};
const FaultRule PasswordLate{
    .verb = "PASS", .action = FaultRule::Run, .run = [] { std::this_thread::sleep_for(300ms); }};
const FaultRule PasswordRefused{.verb = "PASS", .text = "530 Login incorrect."};

INSTANTIATE_TEST_SUITE_P(
    Login, PasswordOnTheWire,
    ::testing::Values(PasswordCase{"clear_user_taken",
                                   Wire::Clear,
                                   {UserTaken, PasswordUnasked},
                                   0,
                                   {"FEAT", "AUTH TLS", "USER alice", "OPTS UTF8 ON", "PWD"}},
                      PasswordCase{"clear_user_refused",
                                   Wire::Clear,
                                   {UserRefused, PasswordUnasked},
                                   FtpError::LoginRefused,
                                   {"FEAT", "AUTH TLS", "USER alice"}},
                      PasswordCase{"clear_user_refused_then_closed",
                                   Wire::Clear,
                                   {UserRefused, ClosedAfterUser},
                                   FtpError::LoginRefused,
                                   {"FEAT", "AUTH TLS", "USER alice"}},
                      PasswordCase{"clear_password_asked", Wire::Clear, {}, 0, LoginDialogue},
                      PasswordCase{"clear_password_refused_late",
                                   Wire::Clear,
                                   {PasswordLate, PasswordRefused},
                                   FtpError::LoginRefused,
                                   {"FEAT", "AUTH TLS", "USER alice", "PASS secret"}},
                      PasswordCase{"tls_off_user_taken",
                                   Wire::TlsOff,
                                   {UserTaken, PasswordUnasked},
                                   0,
                                   {"FEAT", "USER alice", "OPTS UTF8 ON", "PWD"}},
                      PasswordCase{"tls_off_user_refused",
                                   Wire::TlsOff,
                                   {UserRefused, PasswordUnasked},
                                   FtpError::LoginRefused,
                                   {"FEAT", "USER alice"}},
                      PasswordCase{"tls_off_password_asked",
                                   Wire::TlsOff,
                                   {},
                                   0,
                                   {"FEAT", "USER alice", "PASS secret", "OPTS UTF8 ON", "PWD"}},
                      PasswordCase{"tls_user_taken", Wire::Tls, {UserTaken, PasswordUnasked}, 0, EncryptedLogin},
                      PasswordCase{"tls_user_refused",
                                   Wire::Tls,
                                   {UserRefused, PasswordUnasked},
                                   FtpError::LoginRefused,
                                   {"FEAT", "AUTH TLS", "USER alice", "PASS secret"}},
                      PasswordCase{"tls_password_asked", Wire::Tls, {}, 0, EncryptedLogin},
                      PasswordCase{"tls_password_refused_late",
                                   Wire::Tls,
                                   {PasswordLate, PasswordRefused},
                                   FtpError::LoginRefused,
                                   {"FEAT", "AUTH TLS", "USER alice", "PASS secret"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SlowRepliesCase {
    const char* name;
    Wire wire;
    Strings slow;  // each answered after most of the reply time-out
};

constexpr std::chrono::milliseconds Limit = 2s;

class SlowReplies : public ::testing::TestWithParam<SlowRepliesCase> { };

// Commands that go out in one write are answered one after the other: a
// server slow on each must not fail a login that one command at a time would pass.
TEST_P(SlowReplies, EachHaveADeadlineOfTheirOwn)
{
    const auto& row = GetParam();
    ScriptedFtpServer server;
    for (const std::string& verb : row.slow)
        server.add({.verb = verb, .action = FaultRule::Run, .run = [] { std::this_thread::sleep_for(Limit * 2 / 3); }});
    ClientUnderTest client(server.port(), "alice", "secret", Limit);
    if (!prepare(row.wire, server, client, Limit))
        GTEST_SKIP() << "no certificate can be made here";
    EXPECT_TRUE(client.connect()) << client.descriptions.back();
    EXPECT_TRUE(client.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Login, SlowReplies,
                         ::testing::Values(SlowRepliesCase{"tls_user_and_password", Wire::Tls, {"USER", "PASS"}},
                                           SlowRepliesCase{"tls_off_features_and_user", Wire::TlsOff, {"FEAT", "USER"}},
                                           SlowRepliesCase{"features_and_auth", Wire::Clear, {"FEAT", "AUTH"}},
                                           SlowRepliesCase{"tls_last_steps", Wire::Tls, {"PBSZ", "PROT"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quindo::testing
