// The trace a user sends when a server misbehaves: the whole dialogue, in
// order, with times, and never the password.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "connection/engine/Trace.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The whole file is read in binary mode, so bytes the trace wrote come back unchanged.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every line starts with the local time to the millisecond and a space; d is a digit.
constexpr std::string_view shape = "dddd-dd-dd dd:dd:dd.ddd ";

// The line is compared with `shape` one character at a time: every 'd' needs a digit and every
// other character must match exactly. A line shorter than the shape's 24 characters is never
// stamped.
bool stamped(const std::string& line)
{
    if (line.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The cast to unsigned char keeps std::isdigit defined for bytes above 127.
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (shape[i] == 'd' ? !digit : line[i] != shape[i])
            return false;
    }
    return true;
}

// The lines of a trace without their times; fails the test on a line without one.
Strings withoutTimes(const std::string& trace)
{
    // The first 24 characters of each stamped line are removed. A line without a stamp is kept
    // whole, so the failing line also shows up in the comparison.
    Strings lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(stamped(line)) << line;
        lines.push_back(stamped(line) ? line.substr(shape.size()) : line);
    }
    return lines;
}

// A trace file for one test, closed when the test ends whatever happened.
class TraceFile {
public:
    // The trace starts in the constructor and stops in the destructor. An ASSERT that ends a test
    // early therefore leaves no trace running for the next test.
    TraceFile() { EXPECT_TRUE(engine::trace::start(path_.string())); }
    ~TraceFile() { engine::trace::stop(); }
    std::string text() const { return readFile(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    TempDir dir_{"quindo-trace"};
    // path_ is built from dir_, so dir_ must stay declared before it.
    std::filesystem::path path_ = dir_.path() / "trace.txt";
};

TEST(Trace, HoldsTheLoginDialogueInOrderWithThePasswordMasked)
{
    ScriptedFtpServer server;
    // This greeting holds an escape byte, and the last check looks for it written in escaped form.
    server.setGreeting("220 Hello\x1b[2J there");
    TraceFile trace;
    {
        ClientUnderTest client(server.port(), "alice", "secret", 2s);
        ASSERT_TRUE(client.connect());
        EXPECT_TRUE(client.ftp.Disconnect());
    }
    // Stopping before the file is read closes the trace, so the read sees every line. The
    // destructor later stops it a second time.
    engine::trace::stop();
    const std::string text = trace.text();
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;

    Strings commands;
    for (const auto& line : withoutTimes(text)) {
        // Lines starting with "> " are the commands the client sent.
        if (line.rfind("> ", 0) == 0)
            commands.push_back(line.substr(2));
    }
    // The expected sequence is the login dialogue with the PASS argument replaced by the mask,
    // followed by the QUIT sent by Disconnect.
    Strings expected = LoginDialogue;
    for (auto& command : expected) {
        if (command.rfind("PASS ", 0) == 0)
            command = "PASS ****";
    }
    expected.push_back("QUIT");
    EXPECT_EQ(commands, expected);
    // A server's control characters cannot forge a line or move a terminal's cursor.
    EXPECT_NE(text.find("< 220 Hello\\x1B[2J there\n"), std::string::npos) << text;
}

TEST(Trace, IsOwnerOnlyEmptiedAtEachStartAndSilentOnceStopped)
{
    TempDir dir("quindo-trace");
    const auto path = dir.path() / "trace.txt";
    {
        std::ofstream old(path);
        old << "an older trace\n";
    }
    ::chmod(path.c_str(), 0644);
    ASSERT_TRUE(engine::trace::start(path.string()));
    engine::trace::sent("NOOP\r\n");
    engine::trace::stop();
    // Both of these calls come after stop, so neither may reach the file, and only the NOOP line
    // remains.
    engine::trace::sent("LIST\r\n");
    engine::trace::note("state", "never written");

    const Strings lines = withoutTimes(readFile(path));
    EXPECT_EQ(lines, Strings{"> NOOP"});
    // Names of users, hosts and files are the user's own business, whoever made the file.
    const auto fresh = dir.path() / "fresh.txt";
    ASSERT_TRUE(engine::trace::start(fresh.string()));
    engine::trace::stop();
    for (const auto& written : {path, fresh}) {
        struct stat status { };
        ASSERT_EQ(::stat(written.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << written;
    }
    // Starting fails when the file's folder does not exist.
    EXPECT_FALSE(engine::trace::start((dir.path() / "missing" / "trace.txt").string()));
}

struct ShownCase {
    const char* sent;
    const char* shown;
};

class TraceShows : public ::testing::TestWithParam<ShownCase> { };

TEST_P(TraceShows, TheCommandWithoutItsSecret)
{
    EXPECT_EQ(engine::trace::shownCommand(GetParam().sent), GetParam().shown);
}

// PASS and ACCT are masked in any letter case, with everything after the verb replaced, even when
// there is no argument. PASV, USER and a PASS that is not the verb are left as they are.
INSTANTIATE_TEST_SUITE_P(Commands, TraceShows,
                         ::testing::Values(ShownCase{"PASS secret", "PASS ****"}, ShownCase{"pass secret", "pass ****"},
                                           ShownCase{"Pass  two words", "Pass ****"}, ShownCase{"PASS", "PASS ****"},
                                           ShownCase{"ACCT billing", "ACCT ****"}, ShownCase{"PASV", "PASV"},
                                           ShownCase{"USER alice", "USER alice"},
                                           ShownCase{"RETR PASS secret", "RETR PASS secret"}));

TEST(Trace, NamesTheTlsHandshakeOfARealServer)
{
    TempDir certificates("quindo-certificate");
    const SelfSignedCertificate made(certificates.path(), "localhost", "DNS:localhost,IP:127.0.0.1");
    if (!made.unavailableReason.empty())
        GTEST_SKIP() << made.unavailableReason;
    TempDir remote("quindo-served");
    PyftpdlibServer server(remote.path(), 0, made.certificate, made.key);
    if (!server.unavailableReason().empty() && runningInCi())
        FAIL() << server.unavailableReason();
    if (!server.unavailableReason().empty())
        GTEST_SKIP() << server.unavailableReason();

    TraceFile trace;
    {
        ClientUnderTest client(server.port(), PyftpdlibServer::User, PyftpdlibServer::Password, 10s);
        client.trustCertificate(made.certificate.string());
        ASSERT_TRUE(client.connect());
        client.readListing();
        EXPECT_EQ(client.lastError(), 0);
        EXPECT_TRUE(client.ftp.Disconnect());
    }
    engine::trace::stop();
    const std::string text = trace.text();
    EXPECT_EQ(text.find(PyftpdlibServer::Password), std::string::npos);
    const Strings lines = withoutTimes(text);
    // A line beginning "* tls: TLS" is the trace's note about the finished handshake.
    const auto tls =
        std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.rfind("* tls: TLS", 0) == 0; });
    ASSERT_NE(tls, lines.end()) << text;
    EXPECT_NE(tls->find("certificate verified"), std::string::npos) << *tls;
    const auto auth = std::find(lines.begin(), lines.end(), "> AUTH TLS");
    const auto user = std::find(lines.begin(), lines.end(), std::string("> USER ") + PyftpdlibServer::User);
    // The handshake note must fall after AUTH TLS and before USER, which shows that the login went
    // out encrypted.
    EXPECT_TRUE(auth < tls && tls < user) << text;
}

}  // namespace
}  // namespace quindo::testing
