// Encrypted sessions: the certificate question, remembered certificates and
// servers, refusals that send nothing more, and a stalled handshake.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/KnownServers.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/VsftpdServer.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// vsftpd requiring TLS on a certificate for `name`, and a client of it that
// records every certificate question and answers with `answer`.
class CertificateCheck : public ::testing::Test {
protected:
    // Every test calls this first to build the real server with a certificate issued for `name`. A
    // server that cannot be started fails the test under CI and marks it skipped anywhere else.
    void start(const std::string& name)
    {
        server_ = std::make_unique<VsftpdServer>(remote_.path(), name);
        const auto& reason = server_->unavailableReason();
        if (!reason.empty() && runningInCi())
            FAIL() << reason;
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }

    // Every client made here shares the fixture's known-servers file, so a certificate one client
    // accepted is already remembered when the next client connects. The handler records each
    // question in questions_, which lets a test count the questions asked across all of its
    // clients.
    std::unique_ptr<ClientUnderTest> client(bool answer)
    {
        auto c = std::make_unique<ClientUnderTest>(server_->port(), VsftpdServer::User, VsftpdServer::Password, 10s);
        c->ftp.setKnownServersFile(knownPath_);
        // The lambda captures `this` so that every client made by the fixture appends to the same
        // questions_.
        c->ftp.OnCertificateQuestion = [this, answer](const CertificateQuestion& question) {
            questions_.push_back(question);
            return answer;
        };
        return c;
    }

    // This is the name a certificate question is expected to carry: the loopback address, a colon
    // and the server's port.
    std::string server() const { return "127.0.0.1:" + std::to_string(server_->port()); }
    // A USER line in the server's protocol log means the credentials went out, so a false result
    // proves that a refusal ended the session before the login.
    bool loginTried() const { return server_->protocolLog().find("USER") != std::string::npos; }

    TempDir remote_{"quindo-served"};
    TempDir settings_{"quindo-settings"};
    // Members are initialised in declaration order, so settings_ must stay declared above this
    // line, because the path is built from its directory.
    std::string knownPath_ = (settings_.path() / "FtpQuindo.known").string();
    std::unique_ptr<VsftpdServer> server_;
    std::vector<CertificateQuestion> questions_;
};

TEST_F(CertificateCheck, ASelfSignedCertificateIsShownAndNoEndsTheAttemptBeforeTheLogin)
{
    start("localhost");
    const auto refusing = client(false);
    // Connect still returns true here. The refusal shows only in IsConnected and in the single
    // CertificateRefused error.
    EXPECT_TRUE(refusing->ftp.Connect());
    EXPECT_FALSE(refusing->ftp.IsConnected());
    EXPECT_EQ(refusing->errors, std::vector<std::int16_t>{FtpError::CertificateRefused});
    ASSERT_EQ(questions_.size(), 1u);
    const auto& asked = questions_.front();
    EXPECT_EQ(asked.server, server());
    EXPECT_FALSE(asked.changed);
    // A SHA-256 digest shown as 32 two-digit hex pairs joined by 31 colons is 64 + 31 = 95
    // characters long.
    EXPECT_EQ(asked.certificate.sha256.size(), 95u);
    EXPECT_EQ(asked.certificate.subject, "CN=localhost");
    EXPECT_NE(asked.certificate.notAfter, "?");
    EXPECT_NE(asked.problem.find("self"), std::string::npos) << asked.problem;
    EXPECT_FALSE(loginTried()) << server_->protocolLog();
    // A certificate the user refused is not written to the known-servers file.
    EXPECT_FALSE(engine::KnownServers(knownPath_).find("127.0.0.1", server_->port()));
}

TEST_F(CertificateCheck, YesIsRememberedAndTheNextSessionAsksNothing)
{
    start("localhost");
    const auto trusting = client(true);
    ASSERT_TRUE(trusting->connect()) << trusting->descriptions.back();
    EXPECT_TRUE(trusting->ftp.IsEncrypted());
    ASSERT_EQ(questions_.size(), 1u);
    // Remembering a certificate creates the known-servers file, and its mode must be owner-only
    // 0600.
    struct stat info { };
    ASSERT_EQ(::stat(knownPath_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto remembered = engine::KnownServers(knownPath_).find("127.0.0.1", server_->port());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->certificate, questions_.front().certificate.sha256);
    trusting->ftp.Disconnect();

    // This second client answers no, so any question would make its connect fail. Its success
    // shows that the remembered fingerprint was accepted without asking.
    const auto again = client(false);
    ASSERT_TRUE(again->connect()) << again->descriptions.back();
    EXPECT_EQ(questions_.size(), 1u) << "the remembered certificate is taken without asking";
}

TEST_F(CertificateCheck, AChangedCertificateIsAskedAgainSayingSo)
{
    start("localhost");
    // This builds 32 pairs joined by colons, which has the same 95-character shape as a real
    // fingerprint but differs from the server's. Storing it makes the server look as though its
    // certificate changed.
    std::string other;
    for (int i = 0; i < 32; ++i)
        other += i ? ":5A" : "5A";
    ASSERT_TRUE(engine::KnownServers(knownPath_).rememberCertificate("127.0.0.1", server_->port(), other));
    const auto refusing = client(false);
    EXPECT_FALSE(refusing->connect());
    EXPECT_EQ(refusing->lastError(), FtpError::CertificateRefused);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(questions_.front().changed);
    EXPECT_FALSE(loginTried());
    // Refusing the changed certificate keeps the stored fingerprint as it was and does not
    // overwrite it with the new one.
    EXPECT_EQ(engine::KnownServers(knownPath_).find("127.0.0.1", server_->port())->certificate, other);
}

TEST_F(CertificateCheck, ATrustedCertificateForAnotherNameIsAsked)
{
    // The certificate names elsewhere.example while the client reaches 127.0.0.1. Trusting the
    // certificate file itself therefore does not cover the name mismatch, and the user is still
    // asked.
    start("elsewhere.example");
    const auto refusing = client(false);
    refusing->trustCertificate(server_->certificate().string());
    refusing->ftp.setKnownServersFile(knownPath_);
    EXPECT_FALSE(refusing->connect());
    EXPECT_EQ(refusing->lastError(), FtpError::CertificateRefused);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_NE(questions_.front().problem.find("mismatch"), std::string::npos) << questions_.front().problem;
    EXPECT_FALSE(loginTried());
}

TEST_F(CertificateCheck, NoQuestionHandlerMeansNo)
{
    start("localhost");
    // No OnCertificateQuestion is set on this client, so the certificate cannot be accepted and
    // the session ends as a refusal.
    ClientUnderTest bare(server_->port(), VsftpdServer::User, VsftpdServer::Password, 10s);
    EXPECT_FALSE(bare.connect());
    EXPECT_EQ(bare.lastError(), FtpError::CertificateRefused);
    EXPECT_FALSE(loginTried());
}

// A server reached with TLS before that now answers AUTH TLS with a refusal,
// whether or not its feature list still names AUTH.
struct DowngradeCase {
    const char* name;
    // When true, the server's FEAT reply omits AUTH. When false, the server's default FEAT reply
    // is used.
    bool authUnlisted;
    // When true, the known-servers file records that this server was reached with TLS before.
    bool remembered;
    // Whether OnDowngradeQuestion is set at all.
    bool handler;
    bool answer;
    // The expected IsConnected result. The next field is the expected lastError, where 0 means
    // none.
    bool connects;
    std::int16_t code;
    // How many downgrade questions are expected.
    int questions;
};

class Downgrade : public ::testing::TestWithParam<DowngradeCase> { };

TEST_P(Downgrade, IsNeverSilent)
{
    const auto& row = GetParam();
    ScriptedFtpServer server;
    // No AUTH rule is added here, so the scripted server's own answer to AUTH TLS is the refusal
    // under test.
    if (row.authUnlisted)
        server.add({.verb = "FEAT", .text = "211-Features:\r\n UTF8\r\n211 End"});
    TempDir settings("quindo-settings");
    const std::string known = (settings.path() / "FtpQuindo.known").string();
    if (row.remembered) {
        ASSERT_TRUE(engine::KnownServers(known).rememberTls("127.0.0.1", server.port()));
    }
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    client.ftp.setKnownServersFile(known);
    int questions = 0;
    std::string asked;
    if (row.handler) {
        client.ftp.OnDowngradeQuestion = [&](const std::string& name) {
            ++questions;
            asked = name;
            return row.answer;
        };
    }
    // Connect returns true in every row. Whether the session survived is judged by IsConnected and
    // lastError.
    EXPECT_TRUE(client.ftp.Connect());
    EXPECT_EQ(client.ftp.IsConnected(), row.connects);
    EXPECT_FALSE(client.ftp.IsEncrypted());
    EXPECT_EQ(client.lastError(), row.code);
    EXPECT_EQ(questions, row.questions);
    if (questions) {
        EXPECT_EQ(asked, "127.0.0.1:" + std::to_string(server.port()));
    }
    if (!row.connects) {
        // On a refusal, only FEAT and AUTH TLS reached the server, so the user name was never sent
        // in the clear.
        EXPECT_EQ(server.commands(), (Strings{"FEAT", "AUTH TLS"})) << "nothing more, the user name included";
    }
}

// The first row is not remembered, so it goes on in the clear without a question even though a
// handler exists. The second row shows that a remembered server with no handler is refused.
INSTANTIATE_TEST_SUITE_P(
    RememberedServer, Downgrade,
    ::testing::Values(
        DowngradeCase{"never_encrypted_goes_on_in_the_clear", false, false, true, false, true, 0, 0},
        DowngradeCase{"remembered_no_handler_is_no", false, true, false, false, false, FtpError::DowngradeRefused, 0},
        DowngradeCase{"remembered_answered_no", false, true, true, false, false, FtpError::DowngradeRefused, 1},
        DowngradeCase{"remembered_answered_yes", false, true, true, true, true, 0, 1},
        DowngradeCase{"remembered_auth_unlisted_answered_no", true, true, true, false, false,
                      FtpError::DowngradeRefused, 1},
        DowngradeCase{"remembered_auth_unlisted_answered_yes", true, true, true, true, true, 0, 1}),
    [](const auto& info) { return info.param.name; });

struct BrokenTlsCase {
    const char* name;
    // This field's comment already covers it; the other flags follow below.
    std::string auth;  // the reply to AUTH TLS, after which the server hangs up
    bool remembered;   // a line in the known-servers file says it was reached with TLS
    // The answer OnBrokenTlsQuestion gives.
    bool answer;
    // How many broken-TLS questions are expected.
    int questions;
    bool connects;
    // The full list of commands the server is expected to have received by the end of the test.
    Strings commands;
};

class BrokenTls : public ::testing::TestWithParam<BrokenTlsCase> { };

// A server that says 234 without being able to do TLS (no certificate) and
// fails the handshake: one never reached with TLS may be used in the clear
// if the user says so, asked before anything else goes out.
TEST_P(BrokenTls, OffersTheClearOnlyForAServerNeverReachedWithTls)
{
    const auto& row = GetParam();
    ScriptedFtpServer server;
    // Both rules match AUTH. The server answers with row.auth and then hangs up, so a handshake
    // begun after a 234 reply fails.
    server.add({.verb = "AUTH", .times = 1, .text = row.auth});
    server.add({.verb = "AUTH", .times = 1, .action = FaultRule::Close});
    TempDir settings("quindo-settings");
    const std::string known = (settings.path() / "FtpQuindo.known").string();
    if (row.remembered) {
        ASSERT_TRUE(engine::KnownServers(known).rememberTls("127.0.0.1", server.port()));
    }
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    client.ftp.setKnownServersFile(known);
    std::vector<Strings> sentWhenAsked;
    std::string asked;
    int downgradeQuestions = 0;  // the question for a server that dropped TLS is not this one
    // The counter only grows, so `++downgradeQuestions < 0` is never true and the handler always
    // says no. The test expects it never to be called.
    client.ftp.OnDowngradeQuestion = [&](const std::string&) { return ++downgradeQuestions < 0; };
    client.ftp.OnBrokenTlsQuestion = [&](const std::string& name) {
        // A snapshot of the commands sent so far is taken at the moment of asking. It proves the
        // question came before the user name went out.
        sentWhenAsked.push_back(server.commands());
        asked = name;
        return row.answer;
    };
    EXPECT_EQ(client.connect(), row.connects);
    EXPECT_FALSE(client.ftp.IsEncrypted());
    EXPECT_EQ(client.lastError(), row.connects ? 0 : FtpError::TlsHandshakeFailed);
    ASSERT_EQ(static_cast<int>(sentWhenAsked.size()), row.questions);
    EXPECT_EQ(downgradeQuestions, 0);
    if (row.questions) {
        EXPECT_EQ(sentWhenAsked.front(), (Strings{"FEAT", "AUTH TLS"})) << "asked before the user name";
        EXPECT_EQ(asked, "127.0.0.1:" + std::to_string(server.port()));
    }
    EXPECT_EQ(server.commands(), row.commands);
    const auto entry = engine::KnownServers(known).find("127.0.0.1", server.port());
    // An entry exists only in rows that planted one. A session continued in the clear after a
    // failed handshake never records the server as reached with TLS.
    EXPECT_EQ(entry.has_value(), row.remembered) << "used in the clear: never taken for a server reached with TLS";
}

const Strings FailedHandshake = {"FEAT", "AUTH TLS"};

// In the last row, a second reply arrives in the same burst as the 234. That is refused without a
// question, just like a server that was reached with TLS before.
INSTANTIATE_TEST_SUITE_P(
    HandshakeAfter234, BrokenTls,
    ::testing::Values(BrokenTlsCase{"never_reached_yes_goes_on_in_the_clear",
                                    "234 Proceed.",
                                    false,
                                    true,
                                    1,
                                    true,
                                    {"FEAT", "AUTH TLS", "FEAT", "USER alice", "PASS secret", "OPTS UTF8 ON", "PWD"}},
                      BrokenTlsCase{"never_reached_no_ends", "234 Proceed.", false, false, 1, false, FailedHandshake},
                      BrokenTlsCase{"reached_with_tls_is_refused_unasked", "234 Proceed.", true, true, 0, false,
                                    FailedHandshake},
                      BrokenTlsCase{"reply_injected_behind_234_is_refused_unasked", "234 Proceed.\r\n230 Injected.",
                                    false, true, 0, false, FailedHandshake}),
    [](const auto& info) { return info.param.name; });

// The session the user took in the clear is opened again in the clear after
// the server dropped it, without asking twice.
TEST(BrokenTlsHealing, TheSessionTakenInTheClearComesBackWithoutAQuestion)
{
    ScriptedFtpServer server;
    // `times = 2` covers the AUTH of the first session and the AUTH of the session reopened after
    // the drop.
    server.add({.verb = "AUTH", .times = 2, .text = "234 Proceed."});
    server.add({.verb = "AUTH", .times = 2, .action = FaultRule::Close});
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    int questions = 0;
    client.ftp.OnBrokenTlsQuestion = [&](const std::string&) {
        ++questions;
        return true;
    };
    ASSERT_TRUE(client.connect()) << client.descriptions.back();
    server.dropSession();
    ASSERT_TRUE(server.waitForDisconnect(5000));
    // This records how many commands were sent before the reconnect, so only the reconnect's
    // commands are compared.
    const std::size_t before = server.commands().size();
    EXPECT_TRUE(client.ftp.MakeDirectory("new")) << client.descriptions.back();
    EXPECT_EQ(questions, 1);
    const Strings all = server.commands();
    // std::min keeps the starting offset inside the list even if the server's command list came
    // back shorter.
    const Strings again(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
    // The reconnect tries AUTH TLS again, sees the handshake fail, and continues in the clear
    // without a second question. That is why questions stays at 1 and MKD follows the login.
    EXPECT_EQ(again,
              (Strings{"FEAT", "AUTH TLS", "FEAT", "USER alice", "PASS secret", "OPTS UTF8 ON", "PWD", "MKD new"}));
}

TEST(TlsRequired, AServerWithoutTlsIsRefusedBeforeTheLogin)
{
    ScriptedFtpServer server;
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    auto settings = quickSettings(2s);
    // Require turns a server that refuses AUTH TLS into a DowngradeRefused error, with no login
    // attempted.
    settings.tlsMode = engine::TlsMode::Require;
    client.ftp.setSettings(settings);
    EXPECT_FALSE(client.connect());
    EXPECT_EQ(client.lastError(), FtpError::DowngradeRefused);
    EXPECT_EQ(server.commands(), (Strings{"FEAT", "AUTH TLS"}));
}

TEST(TlsOff, NoAuthIsSent)
{
    ScriptedFtpServer server;
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    auto settings = quickSettings(2s);
    settings.tlsMode = engine::TlsMode::Off;
    client.ftp.setSettings(settings);
    ASSERT_TRUE(client.connect());
    // With TLS off, the command right after the first one is already USER, so no AUTH TLS was sent
    // before the login.
    EXPECT_EQ(server.commands().at(1), "USER alice");
}

// The server says 234 and then answers nothing: the handshake must end at its limit.
TEST(TlsHandshake, AStalledHandshakeTimesOutWithinItsLimit)
{
    ScriptedFtpServer server;
    server.add({.verb = "AUTH", .text = "234 Proceed with negotiation."});
    // Deaf makes the server read after its 234 reply and never answer, so only the handshake limit
    // can end the attempt.
    server.add({.verb = "AUTH", .action = FaultRule::Deaf});
    ClientUnderTest client(server.port(), "alice", "secret", 1s);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.ftp.Connect());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::TlsTimedOut});
    // 3 s of slack is allowed above the 1 s handshake limit to absorb scheduling delays.
    EXPECT_LT(took, 1s + 3s) << "ends within its 1 s limit";
    // Bytes the server read without taking them as commands show that the client really began the
    // handshake.
    EXPECT_GT(server.ignoredBytes(), 0u) << "a TLS ClientHello went out";
    EXPECT_EQ(server.commands(), (Strings{"FEAT", "AUTH TLS"}));
}

// A server that says 234 and hangs up fails the handshake, and the user name
// is never sent in the clear afterwards; AUTH TLS is asked whatever the
// feature list says, since a server that omits AUTH there may still take it.
TEST(TlsHandshake, AServerThatHangsUpAfter234FailsTheHandshake)
{
    // Three cases are covered. The empty string adds no FEAT rule and keeps the default reply, the
    // second is a list without AUTH, and the third is an error reply.
    for (const char* features : {"", "211-Features:\r\n UTF8\r\n EPSV\r\n211 End", "500 FEAT not understood."}) {
        SCOPED_TRACE(features);
        ScriptedFtpServer server;
        if (*features)
            server.add({.verb = "FEAT", .text = features});
        server.add({.verb = "AUTH", .text = "234 Proceed."});
        server.add({.verb = "AUTH", .action = FaultRule::Close});
        ClientUnderTest client(server.port(), "alice", "secret", 2s);
        EXPECT_FALSE(client.connect());
        EXPECT_EQ(client.lastError(), FtpError::TlsHandshakeFailed) << client.descriptions.back();
        EXPECT_EQ(server.commands(), (Strings{"FEAT", "AUTH TLS"}));
    }
}

}  // namespace
}  // namespace quindo::testing
