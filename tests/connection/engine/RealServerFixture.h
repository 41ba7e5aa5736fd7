#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {

// The real servers the component is tried against, each started for every
// test on free loopback ports, in the clear and with TLS required for the
// login and every data connection where the server has TLS.
enum class ServerKind {
    Pyftpdlib,
    Vsftpd,
    PyftpdlibTls,
    VsftpdTls,
    Proftpd,
    ProftpdTls,
    PureFtpd,
    PureFtpdTls,
    InetutilsFtpd,
};

bool isTls(ServerKind kind);
bool isPureFtpd(ServerKind kind);

// Every kind, and the name of each as a test's parameter.
const std::vector<ServerKind>& allServers();
std::string serverName(const ::testing::TestParamInfo<ServerKind>& info);

// One server of GetParam()'s kind serving remote_, the component logged in
// to it as the windows hold it, working in local_; the dialogue is traced,
// and shown when the test fails.
class RealServerFixture : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The server's idle time-out; the default leaves every test's session alone.
    virtual int idleSeconds() const { return 600; }

    std::unique_ptr<ClientUnderTest> newClient(const std::string& password) const;
    ClientUnderTest& client() { return *client_; }
    std::string lastDescription() const { return client_->descriptions.empty() ? "" : client_->descriptions.back(); }
    // The remote pane's reading of the current directory: the listing's lines
    // but a first "total" line (inetutils ftpd's "ls -l" sends one).
    std::vector<std::string> listedEntries();
    // The trace of the dialogue so far.
    std::string dialogue() const;

    TempDir certificateDir_{"quindo-certificate"};
    TempDir traceDir_{"quindo-trace"};
    std::filesystem::path certificate_;
    TempDir remote_{"quindo-served"};
    TempDir local_{"quindo-local"};
    // The running server, whichever its kind.
    std::shared_ptr<void> server_;
    std::uint16_t port_ = 0;
    std::string user_;
    std::string password_;
    // Where a session has to go after the login to reach remote_ (a server
    // that starts it in the user's home), else empty.
    std::filesystem::path startDirectory_;
    // The idle time-out the server got.
    int serverIdleSeconds_ = 0;
    std::unique_ptr<CurrentDirectory> inLocal_;
    std::unique_ptr<ClientUnderTest> client_;
};

}  // namespace quindo::testing
