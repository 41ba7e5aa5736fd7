/*
 * Starts one of several FTP servers for each parameter, connects a traced client to it and, when a
 * test fails, prints the end of the recorded dialogue. start() picks the server kind and packs its
 * port, login, certificate and idle time into a Started, which SetUp copies into the fixture
 * before a client connects and, for inetutils, changes to its root. TearDown drops the client
 * before stopping the trace. A server that cannot run fails the test under CI and skips it
 * elsewhere.
 */
#include "tests/connection/engine/RealServerFixture.h"

#include <iostream>

#include "connection/engine/Trace.h"
#include "tests/support/InetutilsFtpdServer.h"
#include "tests/support/ProftpdServer.h"
#include "tests/support/PureFtpdServer.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/VsftpdServer.h"

namespace quindo::testing {

namespace {

using namespace std::chrono_literals;

// A failing test shows this much of the dialogue's end.
constexpr std::size_t ShownDialogue = 24 << 10;

struct Started {
    // Keeps the server of whatever kind alive; SetUp moves it into server_.
    std::shared_ptr<void> server;
    std::string reason;
    // Stays 0 when no server could be started.
    std::uint16_t port = 0;
    std::string user;
    std::string password;
    std::filesystem::path certificate;
    // Empty except for inetutils, where SetUp changes into it after login.
    std::filesystem::path startDirectory;
    int idleSeconds = 0;
};

Started unavailable(const std::string& reason)
{
    Started started;
    started.reason = reason;
    return started;
}

template <class Server>
Started startedAs(std::shared_ptr<Server> server, int idleSeconds)
{
    Started started;
    started.reason = server->unavailableReason();
    started.port = server->port();
    started.user = Server::User;
    started.password = Server::Password;
    started.idleSeconds = idleSeconds;
    started.server = std::move(server);
    return started;
}

Started start(ServerKind kind, const std::filesystem::path& root, const std::filesystem::path& certificateDir,
              int idleSeconds)
{
    const std::string tlsName = isTls(kind) ? "localhost" : "";
    switch (kind) {
    case ServerKind::Pyftpdlib:
    case ServerKind::PyftpdlibTls: {
        if (!isTls(kind))
            return startedAs(std::make_shared<PyftpdlibServer>(root, 0, "", "", idleSeconds), idleSeconds);
        const SelfSignedCertificate made(certificateDir, tlsName, "DNS:localhost,IP:127.0.0.1");
        if (!made.unavailableReason.empty())
            return unavailable(made.unavailableReason);
        auto started =
            startedAs(std::make_shared<PyftpdlibServer>(root, 0, made.certificate, made.key, idleSeconds), idleSeconds);
        started.certificate = made.certificate;
        return started;
    }
    case ServerKind::Vsftpd:
    case ServerKind::VsftpdTls: {
        auto server = std::make_shared<VsftpdServer>(root, tlsName, idleSeconds);
        // The certificate path is taken before the move, while the pointer is still set.
        const auto certificate = server->certificate();
        auto started = startedAs(std::move(server), idleSeconds);
        started.certificate = certificate;
        return started;
    }
    case ServerKind::Proftpd:
    case ServerKind::ProftpdTls: {
        auto server = std::make_shared<ProftpdServer>(root, tlsName, idleSeconds);
        const auto certificate = server->certificate();
        auto started = startedAs(std::move(server), idleSeconds);
        started.certificate = certificate;
        return started;
    }
    case ServerKind::PureFtpd:
    case ServerKind::PureFtpdTls: {
        auto server = std::make_shared<PureFtpdServer>(root, tlsName, idleSeconds);
        const auto certificate = server->certificate();
        // Here the idle time reported is the server's own, not the one asked for.
        const int idle = server->idleSeconds();
        auto started = startedAs(std::move(server), idle);
        started.certificate = certificate;
        return started;
    }
    case ServerKind::InetutilsFtpd: {
        auto started = startedAs(std::make_shared<InetutilsFtpdServer>(root, idleSeconds), idleSeconds);
        started.startDirectory = root;
        return started;
    }
    }
    // Reached only for a value outside the enumeration, since every named kind returns above.
    return unavailable("unknown server");
}

}  // namespace

bool isTls(ServerKind kind)
{
    return kind == ServerKind::PyftpdlibTls || kind == ServerKind::VsftpdTls || kind == ServerKind::ProftpdTls
        || kind == ServerKind::PureFtpdTls;
}

bool isPureFtpd(ServerKind kind)
{
    return kind == ServerKind::PureFtpd || kind == ServerKind::PureFtpdTls;
}

const std::vector<ServerKind>& allServers()
{
    static const std::vector<ServerKind> all{
        ServerKind::Pyftpdlib, ServerKind::Vsftpd,      ServerKind::PyftpdlibTls,
        ServerKind::VsftpdTls, ServerKind::Proftpd,     ServerKind::ProftpdTls,
        ServerKind::PureFtpd,  ServerKind::PureFtpdTls, ServerKind::InetutilsFtpd,
    };
    return all;
}

// These names become part of test names, so they use only lowercase letters and underscores.
std::string serverName(const ::testing::TestParamInfo<ServerKind>& info)
{
    switch (info.param) {
    case ServerKind::Pyftpdlib: return "pyftpdlib";
    case ServerKind::Vsftpd: return "vsftpd";
    case ServerKind::PyftpdlibTls: return "pyftpdlib_tls";
    case ServerKind::VsftpdTls: return "vsftpd_tls";
    case ServerKind::Proftpd: return "proftpd";
    case ServerKind::ProftpdTls: return "proftpd_tls";
    case ServerKind::PureFtpd: return "pureftpd";
    case ServerKind::PureFtpdTls: return "pureftpd_tls";
    case ServerKind::InetutilsFtpd: return "inetutils_ftpd";
    }
    return "unknown";
}

void RealServerFixture::SetUp()
{
    // The server is kept before the failure check, so even an unavailable server's object lives
    // until the fixture goes.
    Started started = start(GetParam(), remote_.path(), certificateDir_.path(), idleSeconds());
    server_ = std::move(started.server);
    if (!started.reason.empty() && runningInCi())
        FAIL() << started.reason;
    if (!started.reason.empty())
        GTEST_SKIP() << started.reason;
    port_ = started.port;
    user_ = started.user;
    password_ = started.password;
    certificate_ = started.certificate;
    startDirectory_ = started.startDirectory;
    serverIdleSeconds_ = started.idleSeconds;

    // The trace starts before the first client exists, so its login is recorded too.
    ASSERT_TRUE(engine::trace::start((traceDir_.path() / "trace").string()));
    inLocal_ = std::make_unique<CurrentDirectory>(local_.path());
    client_ = newClient(password_);
    ASSERT_TRUE(client_->connect()) << lastDescription();
    if (!startDirectory_.empty()) {
        ASSERT_TRUE(client_->ftp.ChangeDirectory(startDirectory_.string())) << lastDescription();
    }
    // The TLS servers refuse a login and data in the clear: a session that
    // opened and moves files was encrypted throughout.
    EXPECT_EQ(client_->ftp.IsEncrypted(), isTls(GetParam()));
}

void RealServerFixture::TearDown()
{
    // The session ends before the trace, so that its last words are in it.
    client_.reset();
    engine::trace::stop();
    if (HasFailure()) {
        const std::string text = dialogue();
        // serverName wants a TestParamInfo, so one is built with index 0. With ShownDialogue at 24
        // KiB (24576 bytes), a 30000-byte trace shows only its last 24576 bytes and is labelled
        // "its end".
        std::cout << "The dialogue with " << serverName({GetParam(), 0}) << " ("
                  << (text.size() > ShownDialogue ? "its end" : "whole") << "):\n"
                  << (text.size() > ShownDialogue ? text.substr(text.size() - ShownDialogue) : text) << std::flush;
    }
}

std::unique_ptr<ClientUnderTest> RealServerFixture::newClient(const std::string& password) const
{
    auto client = std::make_unique<ClientUnderTest>(port_, user_, password, 10s);
    // A certificate path is set only where start() recorded one, and the client is told to trust
    // that file.
    if (!certificate_.empty())
        client->trustCertificate(certificate_.string());
    return client;
}

std::vector<std::string> RealServerFixture::listedEntries()
{
    auto lines = client_->readListing();
    // Some servers open a listing with a "total" line, which is dropped so only entries remain.
    if (!lines.empty() && lines.front().starts_with("total "))
        lines.erase(lines.begin());
    return lines;
}

std::string RealServerFixture::dialogue() const
{
    return traceDir_.read("trace");
}

}  // namespace quindo::testing
