// Implicit TLS: a server on port 990 speaks TLS from its first byte. The
// scripted server listens there on a loopback address of the test's own
// (127.x.y.z), since no other test can hold that port on it; a port below
// 1024 needs root, which CI has.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/KnownServers.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The port on which the client is expected to speak TLS from the first byte. When start(0, ...) is
// used, the port is left to the scripted server, and there the client sends AUTH TLS instead.
constexpr std::uint16_t ImplicitPort = 990;

// Each of the three last octets is drawn from 1 to 254, so none is 0 or 255; for example,
// 127.17.203.5. The same string becomes the certificate's IP name, the server's bind address and
// the client's ServerHost.
std::string ownLoopbackAddress()
{
    std::random_device seed;
    std::uniform_int_distribution<int> byte(1, 254);
    return "127." + std::to_string(byte(seed)) + "." + std::to_string(byte(seed)) + "." + std::to_string(byte(seed));
}

// Matches whole lines only, so "USER alice" does not match "USER alicex". The tests use it to show
// that a command never went out.
bool sent(const ScriptedFtpServer& server, const std::string& line)
{
    const Strings commands = server.commands();
    return std::find(commands.begin(), commands.end(), line) != commands.end();
}

// A scripted server on port 990 (or a free port) of an address of its own, its
// certificate made for that address, and a client of it with a known-servers file.
class ImplicitTls : public ::testing::Test {
protected:
    // false (the test skipped, or failed under CI) when the server cannot be had here.
    bool start(std::uint16_t port, bool implicit)
    {
        // FAIL() and GTEST_SKIP() only return from prepare, which is why prepare is void and
        // cannot report back. A client_ that stays null is how the caller learns to stop, and each
        // test returns at once on false.
        prepare(port, implicit);
        return client_ != nullptr;
    }

    void prepare(std::uint16_t port, bool implicit)
    {
        // The certificate names the random address as its IP, so it matches the host the client
        // dials.
        certificate_ = std::make_unique<SelfSignedCertificate>(dir_.path(), "quindo", "IP:" + address_);
        // The first reason found is kept. The server is only tried once the certificate was made.
        std::string why = certificate_->unavailableReason;
        if (why.empty()) {
            try {
                // A failure to set up the server comes as a runtime_error. Its text becomes the
                // reason, with a note about root appended.
                server_ = std::make_unique<ScriptedFtpServer>(address_, port);
            } catch (const std::runtime_error& error) {
                why = std::string(error.what()) + " (port 990 needs root)";
            }
        }
        if (!why.empty() && runningInCi())
            FAIL() << why;
        if (!why.empty())
            GTEST_SKIP() << why;
        // The implicit flag only picks how the server starts TLS. Putting an explicit-TLS server
        // on port 990 is how a greeting in the clear is staged there.
        if (implicit)
            server_->enableImplicitTls(certificate_->certificate.string(), certificate_->key.string());
        else
            server_->enableTls(certificate_->certificate.string(), certificate_->key.string());
        // These credentials are the ones the tests expect to see as the USER and PASS lines.
        client_ = std::make_unique<ClientUnderTest>(server_->port(), "alice", "secret", 3s);
        client_->ftp.ServerHost = address_;
        // Each fixture has a known-servers file of its own in its temporary folder. known() reads
        // that same file back.
        client_->ftp.setKnownServersFile(knownPath_);
        // Downgrade questions are counted and answered yes. A count of zero then shows that the
        // client never asked, not that a refusal stopped it.
        client_->ftp.OnDowngradeQuestion = [this](const std::string&) {
            ++downgradeQuestions_;
            return true;
        };
        // Broken-TLS questions share this handler, so both kinds add to downgradeQuestions_.
        client_->ftp.OnBrokenTlsQuestion = client_->ftp.OnDowngradeQuestion;
    }

    // Each test that is not about the certificate question calls this before connecting.
    void trustCertificate() { client_->trustCertificate(certificate_->certificate.string()); }

    // A fresh KnownServers is made on each call, so the result is what the client wrote to disk.
    // The key is the address and the server's actual port.
    std::optional<engine::KnownServers::Entry> known() const
    {
        return engine::KnownServers(knownPath_).find(address_, server_->port());
    }

    // Members are built in this order: dir_ before knownPath_, which uses its path. They are
    // destroyed in reverse: client_ first, then the server, the certificate and the folder.
    TempDir dir_{"quindo-implicit"};
    std::string address_ = ownLoopbackAddress();
    std::string knownPath_ = (dir_.path() / "FtpQuindo.known").string();
    std::unique_ptr<SelfSignedCertificate> certificate_;
    std::unique_ptr<ScriptedFtpServer> server_;
    std::unique_ptr<ClientUnderTest> client_;
    int downgradeQuestions_ = 0;
};

// Implicit TLS on port 990: the session is encrypted from the start, and AUTH TLS is never sent.
TEST_F(ImplicitTls, Port990LogsInListsAndDownloadsEncryptedWithNoAuthTls)
{
    if (!start(ImplicitPort, true))
        return;
    trustCertificate();
    server_->setGreeting("220 greeted under TLS");
    server_->setListing("-rw-r--r-- 1 u g 5 Jan 01 2026 a.txt\r\n");
    server_->setFile("a.txt", "hello");

    ASSERT_TRUE(client_->connect()) << client_->descriptions.back();
    EXPECT_TRUE(client_->ftp.IsEncrypted());
    EXPECT_EQ(client_->readListing(), Strings{"-rw-r--r-- 1 u g 5 Jan 01 2026 a.txt\r\n"});
    TempDir local("quindo-local");
    {
        const CurrentDirectory inLocal(local.path());
        ASSERT_TRUE(client_->ftp.GetFile("a.txt", "a.txt")) << client_->descriptions.back();
    }
    EXPECT_EQ(local.read("a.txt"), "hello");
    EXPECT_TRUE(client_->errors.empty()) << client_->descriptions.back();

    // Only the first seven commands are compared; the LIST and RETR traffic comes after them. min
    // keeps resize from padding a shorter list with empty strings.
    Strings login = server_->commands();
    login.resize(std::min<std::size_t>(login.size(), 7));
    // PBSZ 0 and PROT P are still sent under implicit TLS, so the data connections are protected
    // too.
    EXPECT_EQ(login, (Strings{"FEAT", "USER alice", "PASS secret", "PBSZ 0", "PROT P", "OPTS UTF8 ON", "PWD"}));
    EXPECT_FALSE(sent(*server_, "AUTH TLS"));
    EXPECT_EQ(server_->failedHandshakes(), 0u);
    const auto entry = known();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->usedTls) << "remembered as a server reached with TLS";
}

// Here code is the expected lastError(), with 0 when the connection succeeds.
struct QuestionCase {
    const char* name;
    bool answer;
    bool connects;
    std::int16_t code;
};

class ImplicitTlsQuestion : public ImplicitTls, public ::testing::WithParamInterface<QuestionCase> { };

TEST_P(ImplicitTlsQuestion, AnUntrustedCertificateIsAskedBeforeAnyCommand)
{
    const auto& row = GetParam();
    if (!start(ImplicitPort, true))
        return;
    std::vector<CertificateQuestion> questions;
    // The handler records the question and checks that the server has no commands yet. This proves
    // the question comes straight after the handshake, before FEAT or login.
    client_->ftp.OnCertificateQuestion = [&](const CertificateQuestion& question) {
        questions.push_back(question);
        EXPECT_TRUE(server_->commands().empty()) << "nothing goes out before the answer";
        return row.answer;
    };
    EXPECT_EQ(client_->connect(), row.connects);
    EXPECT_EQ(client_->lastError(), row.code);
    ASSERT_EQ(questions.size(), 1u);
    // The server is shown to the user as address:port, here with the implicit port.
    EXPECT_EQ(questions.front().server, address_ + ":990");
    EXPECT_FALSE(sent(*server_, "AUTH TLS"));
    EXPECT_EQ(sent(*server_, "USER alice"), row.connects);
    EXPECT_EQ(client_->ftp.IsEncrypted(), row.connects);
    const auto entry = known();
    // The fingerprint is stored only when the user said yes. After a no, the entry is either
    // missing or holds another certificate.
    EXPECT_EQ(entry && entry->certificate == questions.front().certificate.sha256, row.answer);
}

INSTANTIATE_TEST_SUITE_P(Certificate, ImplicitTlsQuestion,
                         ::testing::Values(QuestionCase{"no", false, false, FtpError::CertificateRefused},
                                           QuestionCase{"yes", true, true, 0}),
                         [](const auto& info) { return info.param.name; });

// On port 990 a server that greets in the clear is not spoken to: no login,
// no question of going on without TLS.
TEST_F(ImplicitTls, Port990WithAGreetingInTheClearFailsTheHandshake)
{
    // The server listens on 990 but greets in the clear. The client, expecting TLS from the first
    // byte, fails the handshake there.
    if (!start(ImplicitPort, false))
        return;
    trustCertificate();
    EXPECT_FALSE(client_->connect());
    EXPECT_EQ(client_->lastError(), FtpError::TlsHandshakeFailed) << client_->descriptions.back();
    EXPECT_FALSE(sent(*server_, "USER alice"));
    EXPECT_FALSE(sent(*server_, "AUTH TLS"));
    // A failed implicit handshake is not offered as a downgrade to plain FTP.
    EXPECT_EQ(downgradeQuestions_, 0);
}

// Any other port keeps explicit TLS, on the same address.
TEST_F(ImplicitTls, AnotherPortAsksForTlsWithAuthTls)
{
    // Port 0 gives a port other than 990. There, AUTH TLS follows FEAT and comes before USER.
    if (!start(0, false))
        return;
    trustCertificate();
    ASSERT_TRUE(client_->connect()) << client_->descriptions.back();
    EXPECT_TRUE(client_->ftp.IsEncrypted());
    EXPECT_EQ(server_->commands(),
              (Strings{"FEAT", "AUTH TLS", "USER alice", "PASS secret", "PBSZ 0", "PROT P", "OPTS UTF8 ON", "PWD"}));
}

}  // namespace
}  // namespace quindo::testing
