// Sessions with real servers that break under a download, as a network
// breaks them (the server's end of a connection reset), or that the server
// closes after its idle time-out: on each server the component heals them
// without a word to the user, resuming a download where it broke.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/connection/engine/RealServerFixture.h"
#include "tests/support/ConnectionReset.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;

// Large enough to be under way when the hook first sees it, small enough to download in a moment.
constexpr std::size_t BigFile = 64 << 20;
// Well past a server's idle time-out, so that the session is surely gone.
constexpr auto PastTheTimeOut = 2s;

// Each 8 bytes the offset they start at: a resume at the wrong place cannot match.
std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
        const std::uint64_t value = offset;
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    }
    return bytes;
}

// The trace's commands that start with `verb`, as sent.
std::vector<std::string> sentCommands(const std::string& dialogue, const std::string& verb)
{
    std::vector<std::string> found;
    std::istringstream lines(dialogue);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(" > " + verb);
        if (at != std::string::npos)
            found.push_back(line.substr(at + 3));
    }
    return found;
}

class RealServerRecovery : public RealServerFixture {
protected:
    // Downloads a large file while the hook resets, once the download is
    // under way, this process's data connection to the server and, with
    // `session`, its control connection as well.
    void downloadBrokenOnce(bool session);
};

void RealServerRecovery::downloadBrokenOnce(bool session)
{
    if (::geteuid() != 0 && !runningInCi())
        GTEST_SKIP() << "resetting a connection (SOCK_DESTROY) takes root";
    auto& c = client();
    const std::string content = patterned(BigFile);
    remote_.write("big.bin", content);
    local_.write("big.bin", "older copy");
    bool broken = false;
    std::string resetFailures;
    c.onHook = [&] {
        if (broken || c.percents.empty() || c.percents.back() < 1 || c.percents.back() >= 100)
            return;
        broken = true;
        for (const auto& connection : loopbackConnections()) {
            if (connection.remotePort != port_ || session)
                resetFailures += resetConnection(connection);
        }
    };

    EXPECT_TRUE(c.ftp.GetFile("big.bin", "big.bin")) << lastDescription();
    ASSERT_TRUE(broken) << "the download ended before the hook saw it under way";
    ASSERT_EQ(resetFailures, "");
    EXPECT_TRUE(c.errors.empty()) << lastDescription();
    EXPECT_TRUE(local_.read("big.bin") == content) << "the file is byte-identical";
    EXPECT_FALSE(hasTempFiles(local_.path()));
    EXPECT_EQ(c.percents.back(), 100);
    // ProFTPD's TLS module ends the whole session when a TLS data connection fails; Pure-FTPd
    // sends a second 150 and no final reply, and the session is given up after a brief wait.
    const bool newLogin = session || GetParam() == ServerKind::ProftpdTls || isPureFtpd(GetParam());
    EXPECT_EQ(c.reconnections, (newLogin ? std::vector<bool>{true, false} : std::vector<bool>{}));

    const std::string trace = dialogue();
    EXPECT_EQ(sentCommands(trace, "RETR big.bin").size(), 2u);
    const auto rests = sentCommands(trace, "REST ");
    ASSERT_EQ(rests.size(), 1u) << "resumed, not started over";
    const long long offset = std::stoll(rests.front().substr(5));
    EXPECT_GT(offset, 0);
    EXPECT_LT(offset, static_cast<long long>(BigFile));
}

TEST_P(RealServerRecovery, ADownloadWhoseDataConnectionIsResetResumesWhereItBroke)
{
    downloadBrokenOnce(false);
}

TEST_P(RealServerRecovery, ADownloadWhoseSessionIsLostResumesAfterANewLogin)
{
    downloadBrokenOnce(true);
}

// The session is lost half-way through an upload over an older copy: after
// the new login the temporary file goes on where the server says it ended
// (REST and STOR, or APPE), then replaces the older copy.
TEST_P(RealServerRecovery, AnUploadWhoseSessionIsLostGoesOnAfterANewLogin)
{
    if (::geteuid() != 0 && !runningInCi())
        GTEST_SKIP() << "resetting a connection (SOCK_DESTROY) takes root";
    auto& c = client();
    const std::string content = patterned(BigFile);
    local_.write("big.bin", content);
    remote_.write("big.bin", "older copy");
    bool broken = false;
    std::string resetFailures;
    c.onHook = [&] {
        // Well under way: past what the socket buffers hold, so that the server surely wrote some.
        if (broken || c.percents.empty() || c.percents.back() < 30 || c.percents.back() >= 90)
            return;
        broken = true;
        for (const auto& connection : loopbackConnections())
            resetFailures += resetConnection(connection);
    };

    EXPECT_TRUE(c.ftp.PutFile("big.bin", "big.bin")) << lastDescription();
    ASSERT_TRUE(broken) << "the upload ended before the hook saw it under way";
    ASSERT_EQ(resetFailures, "");
    EXPECT_TRUE(c.errors.empty()) << lastDescription();
    EXPECT_TRUE(remote_.read("big.bin") == content) << "the file is byte-identical";
    EXPECT_EQ(namesIn(remote_.path()), std::set<std::string>{"big.bin"});
    EXPECT_EQ(c.reconnections, (std::vector<bool>{true, false}));

    const std::string trace = dialogue();
    const auto rests = sentCommands(trace, "REST ");
    const auto appends = sentCommands(trace, "APPE .big.bin.quindo-part-");
    // ProFTPD without AllowStoreRestart (its default) refuses both REST before STOR and APPE: the file starts over.
    if (GetParam() == ServerKind::Proftpd || GetParam() == ServerKind::ProftpdTls) {
        EXPECT_EQ(sentCommands(trace, "STOR .big.bin.quindo-part-").size(), 3u) << "REST and STOR, then from the start";
    } else {
        EXPECT_FALSE(rests.empty() && appends.empty()) << "resumed, not started over";
    }
    EXPECT_EQ(sentCommands(trace, "RNTO big.bin").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerRecovery, ::testing::ValuesIn(allServers()), serverName);

class RealServerIdle : public RealServerFixture {
protected:
    // Past the set-up's own actions (Pure-FTPd's shortest is a minute).
    int idleSeconds() const override { return 3; }
};

TEST_P(RealServerIdle, AfterTheServerClosedTheIdleSessionTheNextActionsGoOn)
{
    auto& c = client();
    local_.write("inside.txt", "inside");
    ASSERT_TRUE(c.ftp.MakeDirectory("sub")) << lastDescription();
    ASSERT_TRUE(c.ftp.ChangeDirectory("sub")) << lastDescription();
    ASSERT_TRUE(c.ftp.PutFile("inside.txt", "inside.txt")) << lastDescription();
    const std::string directory = c.ftp.RemoteDirectory();
    std::this_thread::sleep_for(std::chrono::seconds(serverIdleSeconds_) + PastTheTimeOut);

    const auto entries = listedEntries();
    ASSERT_EQ(entries.size(), 1u) << lastDescription();
    EXPECT_NE(entries.front().find("inside.txt"), std::string::npos);
    EXPECT_EQ(c.ftp.RemoteDirectory(), directory);
    EXPECT_TRUE(c.ftp.GetFile("back.txt", "inside.txt")) << lastDescription();
    EXPECT_EQ(local_.read("back.txt"), "inside");
    EXPECT_TRUE(c.ftp.PutFile("inside.txt", "again.txt")) << lastDescription();
    EXPECT_EQ(remote_.read("sub/again.txt"), "inside");
    EXPECT_TRUE(c.errors.empty()) << lastDescription();
    EXPECT_EQ(c.reconnections, (std::vector<bool>{true, false})) << "one new login, unseen";
    EXPECT_EQ(c.ftp.IsEncrypted(), isTls(GetParam())) << "a session that was encrypted is encrypted again";
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerIdle, ::testing::ValuesIn(allServers()), serverName);

}  // namespace
}  // namespace quindo::testing
