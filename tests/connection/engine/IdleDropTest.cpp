// A real server that closes idle sessions (pyftpdlib with a short idle
// time-out): after the drop, browsing goes on without a word to the user, in
// the clear and under TLS, where the certificate the user took is not asked about again.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;

constexpr int IdleSeconds = 1;
// Well past the server's idle time-out, so that the session is surely gone.
constexpr auto PastTheTimeOut = 2500ms;

class IdleDrop : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        remote_.write("sub/inside.txt", "inside");
        const bool tls = GetParam();
        std::filesystem::path certificate;
        std::filesystem::path key;
        if (tls) {
            const SelfSignedCertificate made(certificateDir_.path(), "localhost", "DNS:localhost,IP:127.0.0.1");
            if (!made.unavailableReason.empty())
                GTEST_SKIP() << made.unavailableReason;
            certificate = made.certificate;
            key = made.key;
        }
        server_ = std::make_unique<PyftpdlibServer>(remote_.path(), 0, certificate, key, IdleSeconds);
        const auto& reason = server_->unavailableReason();
        if (!reason.empty() && runningInCi())
            FAIL() << reason;
        if (!reason.empty())
            GTEST_SKIP() << reason;
        client_ =
            std::make_unique<ClientUnderTest>(server_->port(), PyftpdlibServer::User, PyftpdlibServer::Password, 10s);
        // Not trusted by the system: the user is asked, and says yes, once.
        client_->ftp.OnCertificateQuestion = [this](const CertificateQuestion&) {
            ++questions_;
            return true;
        };
    }

    TempDir certificateDir_{"quindo-certificate"};
    TempDir remote_{"quindo-served"};
    TempDir local_{"quindo-local"};
    CurrentDirectory inLocal_{local_.path()};
    std::unique_ptr<PyftpdlibServer> server_;
    std::unique_ptr<ClientUnderTest> client_;
    int questions_ = 0;
};

TEST_P(IdleDrop, BrowsingGoesOnInTheSameDirectory)
{
    ClientUnderTest& client = *client_;
    ASSERT_TRUE(client.connect()) << client.descriptions.back();
    ASSERT_TRUE(client.ftp.ChangeDirectory("sub"));
    EXPECT_EQ(client.ftp.IsEncrypted(), GetParam());
    std::this_thread::sleep_for(PastTheTimeOut);

    const auto listing = client.readListing();
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_NE(listing.front().find("inside.txt"), std::string::npos);
    EXPECT_EQ(client.ftp.RemoteDirectory(), "/sub");
    EXPECT_TRUE(client.ftp.GetFile("inside.txt", "inside.txt"));
    EXPECT_EQ(local_.read("inside.txt"), "inside");
    EXPECT_TRUE(client.errors.empty()) << client.descriptions.front();
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
    EXPECT_EQ(client.ftp.IsEncrypted(), GetParam()) << "a session that was encrypted is encrypted again";
    EXPECT_EQ(questions_, GetParam() ? 1 : 0) << "the certificate taken once is not asked about again";
}

// A server stopped under an open session: the next action fails with a code.
// Over TLS, reading from a connection whose peer is gone can make OpenSSL
// write an alert, and a SIGPIPE from it would end the whole program.
TEST_P(IdleDrop, AServerThatIsGoneFailsTheActionAndTheProgramLives)
{
    ClientUnderTest& client = *client_;
    ASSERT_TRUE(client.connect()) << client.descriptions.back();
    ASSERT_TRUE(client.ftp.ChangeDirectory("sub"));
    server_.reset();

    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(client.ftp.ChangeDirectory(".."));
    EXPECT_FALSE(client.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Pyftpdlib, IdleDrop, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tls" : "clear"; });

}  // namespace
}  // namespace quindo::testing
