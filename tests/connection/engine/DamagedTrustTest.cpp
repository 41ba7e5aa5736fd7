// Trust that damage cannot lower: a file of known servers that cannot be read
// whole still gets the downgrade question before any credential, an encrypted
// download whose end cannot be told from a cut fails, and a broken download
// resumes only into the same file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/KnownServers.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Bytes that repeat only after a long stretch, so that a piece at the wrong offset shows.
std::string patterned(std::size_t size, unsigned seed = 7)
{
    // Byte i is (i*seed + i/251) mod 256. With seed 7, byte 1 is 7 and byte 251 is (1757+1) mod
    // 256 = 222. Seeds 7 and 13 give different contents of the same size.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * seed + i / 251) & 0xff);
    return bytes;
}

std::string otherServers(const std::string& end, int count)
{
    // A header line, then count lines "hostN.example\t21\ttls\t", each ending with end. For
    // example, count 1 with "\n" gives "# FTP Quindo\nhost0.example\t21\ttls\t\n".
    std::string text = "# FTP Quindo" + end;
    for (int i = 0; i < count; ++i)
        text += "host" + std::to_string(i) + ".example\t21\ttls\t" + end;
    return text;
}

// The file of known servers as a test writes it: {port} is the server's port;
// "<dir>" puts a directory in its place.
struct KnownFileCase {
    const char* name;
    std::string text;
    // Also decides the expected outcome: with no question the login goes ahead, and with one it
    // depends on the answer.
    bool asked;  // the downgrade question comes before USER
};

class DamagedKnownFile : public ::testing::TestWithParam<KnownFileCase> { };

TEST_P(DamagedKnownFile, AsksBeforeAnyCredentialWhenItCannotBeSure)
{
    const auto& row = GetParam();
    // Each case runs twice, refusing and then accepting the question, each time with a fresh
    // server and settings directory.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "answered yes" : "answered no");
        ScriptedFtpServer server;
        TempDir settings("quindo-settings");
        const auto path = settings.path() / "FtpQuindo.known";
        std::string text = row.text;
        // The search starts again from the beginning, which works because the port number has no
        // "{port}" in it.
        for (auto at = text.find("{port}"); at != std::string::npos; at = text.find("{port}"))
            text.replace(at, 6, std::to_string(server.port()));
        // A directory at the file's path makes the file exist but impossible to read as a file;
        // empty text writes no file at all.
        if (text == "<dir>") {
            std::filesystem::create_directory(path);
        } else if (!text.empty()) {
            settings.write("FtpQuindo.known", text);
        }
        ClientUnderTest client(server.port(), "alice", "secret", 2s);
        client.ftp.setKnownServersFile(path.string());
        Strings sentBeforeTheQuestion;
        int questions = 0;
        // Records what the server had received when the question came, to prove no credential went
        // first.
        client.ftp.OnDowngradeQuestion = [&](const std::string&) {
            ++questions;
            sentBeforeTheQuestion = server.commands();
            return answer;
        };

        const auto started = Clock::now();
        EXPECT_TRUE(client.ftp.Connect());
        // Even a file over a mebibyte must not slow the connect past the 2 s reply limit.
        EXPECT_LT(Clock::now() - started, 2s);
        EXPECT_EQ(questions, row.asked ? 1 : 0);
        const bool connects = !row.asked || answer;
        EXPECT_EQ(client.ftp.IsConnected(), connects);
        if (row.asked) {
            EXPECT_EQ(sentBeforeTheQuestion, (Strings{"FEAT", "AUTH TLS"})) << "no USER or PASS before the question";
        }
        if (!connects) {
            EXPECT_EQ(client.errors, std::vector<std::int16_t>{FtpError::DowngradeRefused});
            // On refusal the session stops after AUTH TLS: neither USER nor PASS is sent.
            EXPECT_EQ(server.commands(), (Strings{"FEAT", "AUTH TLS"}));
        } else {
            EXPECT_EQ(server.commands(), LoginDialogue);
        }
        // The directory case cannot be read back as a file, so the unchanged-content check is
        // skipped there.
        if (text != "<dir>") {
            EXPECT_EQ(settings.read("FtpQuindo.known"), text) << "a session in the clear writes nothing";
        }
    }
}

// The question is expected when this server's line is there, when a line that cannot be tied to a
// server is in the file, or when the file cannot be read. It is not expected when the file is
// absent or only other servers' lines are present, even if one of those is damaged. The length 8
// keeps the embedded NUL byte and the junk after it.
INSTANTIATE_TEST_SUITE_P(
    KnownServers, DamagedKnownFile,
    ::testing::Values(
        KnownFileCase{"none", "", false}, KnownFileCase{"other_servers_only", otherServers("\n", 3), false},
        KnownFileCase{"cr_lf", otherServers("\r\n", 3) + "127.0.0.1\t{port}\ttls\t\r\n", true},
        KnownFileCase{"cr_only", "127.0.0.1\t{port}\ttls\t\r" + otherServers("\r", 3), true},
        KnownFileCase{"over_a_mebibyte", otherServers("\r\n", 50000) + "127.0.0.1\t{port}\ttls\t\r\n", true},
        KnownFileCase{"this_servers_line_damaged",
                      otherServers("\n", 3) + "127.0.0.1\t{port}\ttls\tAB:CD\n" + otherServers("\n", 3), true},
        KnownFileCase{"junk_among_good_lines",
                      otherServers("\n", 3) + std::string("\x01\xff\0junk\n", 8) + otherServers("\n", 3), true},
        KnownFileCase{"another_servers_line_damaged", otherServers("\n", 3) + "elsewhere\t21\ttls\tAB:CD\n", false},
        KnownFileCase{"unreadable", "<dir>", true}),
    [](const auto& info) { return info.param.name; });

// pyftpdlib with TLS required, on a fresh self-signed certificate that the client trusts.
class TlsServer {
public:
    // When the certificate cannot be made, server_ stays null and only the reason is set, so
    // unavailableReason must be checked before client() or port().
    explicit TlsServer(const std::filesystem::path& root, const PyftpdlibQuirks& quirks = {})
    {
        const SelfSignedCertificate made(certificates_.path(), "localhost", "DNS:localhost,IP:127.0.0.1");
        reason_ = made.unavailableReason;
        if (!reason_.empty())
            return;
        certificate_ = made.certificate.string();
        server_ = std::make_unique<PyftpdlibServer>(root, 0, made.certificate, made.key, 0, quirks);
        reason_ = server_->unavailableReason();
    }

    const std::string& unavailableReason() const { return reason_; }
    std::unique_ptr<ClientUnderTest> client(std::chrono::milliseconds limit = 5s) const
    {
        auto client =
            std::make_unique<ClientUnderTest>(server_->port(), PyftpdlibServer::User, PyftpdlibServer::Password, limit);
        // Replaces the client's settings with quick ones for this limit plus the trust file.
        client->trustCertificate(certificate_);
        return client;
    }
    std::uint16_t port() const { return server_->port(); }

private:
    // Declared first, so the directory exists before the constructor uses it and is removed only
    // after server_ has been destroyed.
    TempDir certificates_{"quindo-certificate"};
    std::string certificate_;
    std::unique_ptr<PyftpdlibServer> server_;
    std::string reason_;
};

// In CI a missing server fails the test; FAIL() returns, so the skip is reached only outside CI.
#define SKIP_UNLESS_RUNNING(server)                                                                                    \
    if (!(server).unavailableReason().empty()) {                                                                       \
        if (runningInCi())                                                                                             \
            FAIL() << (server).unavailableReason();                                                                    \
        GTEST_SKIP() << (server).unavailableReason();                                                                  \
    }

TEST(KnownServersAtATlsLogin, TheRewriteKeepsEveryOtherServerByteForByte)
{
    TempDir remote("quindo-served");
    TlsServer server(remote.path());
    SKIP_UNLESS_RUNNING(server);
    TempDir settings("quindo-settings");
    // The file ends without a newline after "tail\t21\ttls\t", so the expected result below adds
    // "\n" before the new line for this server. The length 9 keeps the NUL byte and the "\r\n".
    const std::string before = otherServers("\r\n", 50000) + std::string("\x01\xff\0junk\r\n", 9) + "tail\t21\ttls\t";
    const auto path = settings.write("FtpQuindo.known", before);
    auto client = server.client();
    client->ftp.setKnownServersFile(path.string());
    int notices = 0;
    client->ftp.OnSecurityNotice = [&](const std::string&) { ++notices; };
    ASSERT_TRUE(client->connect()) << client->descriptions.back();
    EXPECT_TRUE(client->ftp.IsEncrypted());
    EXPECT_GE(notices, 1) << "the damaged line is announced";
    const std::string after = settings.read("FtpQuindo.known");
    // Compared with == rather than EXPECT_EQ so a mismatch prints only the last 200 bytes, not
    // megabytes.
    EXPECT_TRUE(after == before + "\n127.0.0.1\t" + std::to_string(server.port()) + "\ttls\t\n")
        << after.substr(after.size() > 200 ? after.size() - 200 : 0);
}

// A download over TLS that ends without close_notify: only a size known from
// the server can vouch for its end. pyftpdlib itself sends close_notify.
struct TlsEndCase {
    const char* name;
    bool binary;
    bool sizeKnown;
    bool cut;
    const char* why;  // in the failure's description
};

class EncryptedDownloadEnd : public ::testing::TestWithParam<TlsEndCase> { };

TEST_P(EncryptedDownloadEnd, IsTrustedOnlyWithCloseNotifyOrAKnownSize)
{
    const auto& row = GetParam();
    std::string content;
    // Lines are added until the content reaches 400000 bytes; the non-ASCII "í" makes text and
    // binary mode give different byte counts.
    for (int i = 0; content.size() < 400000; ++i)
        content += "línea " + std::to_string(i) + "\n";
    TempDir remote("quindo-served");
    remote.write("file.txt", content);
    PyftpdlibQuirks quirks;
    quirks.refuseSize = !row.sizeKnown;
    // The data connection is cut after three quarters of the bytes.
    if (row.cut)
        quirks.cutDataAfter = static_cast<std::int64_t>(content.size() * 3 / 4);
    TlsServer server(remote.path(), quirks);
    SKIP_UNLESS_RUNNING(server);
    TempDir local("quindo-local");
    const CurrentDirectory inLocal(local.path());
    // A failed download must leave this older copy as it was.
    local.write("file.txt", "older copy");
    auto client = server.client();
    ASSERT_TRUE(client->connect()) << client->descriptions.back();
    ASSERT_TRUE(client->ftp.IsEncrypted());
    client->ftp.BinaryTransfer = row.binary;

    const auto started = Clock::now();
    const bool done = client->ftp.GetFile("file.txt", "file.txt");
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_EQ(done, !row.cut) << (client->descriptions.empty() ? "" : client->descriptions.back());
    // == keeps a failure from printing 400 kB of content.
    EXPECT_TRUE(local.read("file.txt") == (row.cut ? "older copy" : content));
    EXPECT_FALSE(hasTempFiles(local.path()));
    if (row.cut) {
        EXPECT_EQ(client->errors, std::vector<std::int16_t>{FtpError::DataConnectionFailed});
        EXPECT_NE(client->descriptions.back().find(row.why), std::string::npos) << client->descriptions.back();
        EXPECT_TRUE(client->ftp.IsConnected()) << "the session goes on";
        // A cut data connection must leave the control connection usable.
        EXPECT_TRUE(client->ftp.ChangeDirectory("/")) << client->descriptions.back();
    }
}

// Without a known size, and in text mode even with one, only close_notify can prove the end. With
// a known size in binary, the failure is reported as incomplete.
INSTANTIATE_TEST_SUITE_P(Pyftpdlib, EncryptedDownloadEnd,
                         ::testing::Values(TlsEndCase{"binary_cut_no_size", true, false, true, "close_notify"},
                                           TlsEndCase{"text_cut", false, true, true, "close_notify"},
                                           TlsEndCase{"binary_cut_size_known", true, true, true, "incomplete"},
                                           TlsEndCase{"binary_whole_no_size", true, false, false, ""},
                                           TlsEndCase{"text_whole", false, false, false, ""}),
                         [](const auto& info) { return info.param.name; });

// A binary download broken half-way, and the file on the server at the retry:
// REST only when it shows the same size and, where MDTM is offered, the same time.
struct ReplacedCase {
    const char* name;
    bool mdtmListed;
    std::string firstTime;  // the reply to the first MDTM
    std::string laterTime;  // to every later one
    bool replaced;          // the file is another of the same size at the retry
    bool resumed;
};

class FileAtTheRetry : public ::testing::TestWithParam<ReplacedCase> { };

TEST_P(FileAtTheRetry, IsJoinedOnlyWhenItShowsUnchanged)
{
    const auto& row = GetParam();
    // Two contents of the same size but different bytes, so a size check alone cannot tell them
    // apart.
    const std::string first = patterned(300000, 7);
    const std::string second = patterned(300000, 13);
    ScriptedFtpServer server;
    server.add({.verb = "FEAT",
                .text = std::string("211-Features:\r\n UTF8\r\n SIZE\r\n EPSV\r\n")
                    + (row.mdtmListed ? " MDTM\r\n" : "") + "211 End"});
    if (row.mdtmListed) {
        // The first MDTM gets firstTime once; every later MDTM gets laterTime.
        server.add({.verb = "MDTM", .times = 1, .text = row.firstTime});
        server.add({.verb = "MDTM", .text = row.laterTime});
    }
    server.setFile("big.bin", first);
    // The first RETR sends only half the file and then drops the data connection; later RETRs send
    // the file whole.
    server.add({.verb = "RETR", .times = 1, .action = FaultRule::DropData, .bytes = first.size() / 2});
    int sizes = 0;
    // The first SIZE comes before the first RETR and the second comes at the retry, so replacing
    // the file on the second SIZE changes it between the two transfers.
    server.add({.verb = "SIZE", .action = FaultRule::Run, .run = [&] {
                    // The second SIZE is the retry's: the file was replaced meanwhile.
                    if (++sizes == 2 && row.replaced)
                        server.setFile("big.bin", second);
                }});
    TempDir local("quindo-local");
    const CurrentDirectory inLocal(local.path());
    local.write("big.bin", "older copy");
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    ASSERT_TRUE(client.connect());

    const auto started = Clock::now();
    // The retry happens inside this one GetFile call, so it returns true even though the first
    // transfer broke.
    EXPECT_TRUE(client.ftp.GetFile("big.bin", "big.bin")) << client.descriptions.back();
    EXPECT_LT(Clock::now() - started, 2s);
    EXPECT_TRUE(local.read("big.bin") == (row.replaced ? second : first)) << "one version, whole";
    EXPECT_FALSE(hasTempFiles(local.path()));

    const Strings sent = afterLogin(server);
    // rfind(…, 0) == 0 is a prefix test: it finds any "REST n" whatever the offset.
    const auto rest =
        std::find_if(sent.begin(), sent.end(), [](const std::string& line) { return line.rfind("REST ", 0) == 0; });
    EXPECT_EQ(rest != sent.end(), row.resumed);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "RETR big.bin"), 2);
    const auto times = std::count(sent.begin(), sent.end(), "MDTM big.bin");
    EXPECT_EQ(times, row.mdtmListed ? 2 : 0) << "asked before each RETR, and only where offered";
    if (row.mdtmListed) {
        const auto mdtm = std::find(sent.begin(), sent.end(), "MDTM big.bin");
        // The first MDTM must come before the first RETR, so the time compared at the retry is
        // that of the file that broke.
        EXPECT_LT(mdtm, std::find(sent.begin(), sent.end(), "RETR big.bin")) << "the time is of the file that broke";
    }
}

// A download resumes only when the time stayed the same, or when MDTM is not offered and size
// alone is compared. A refused MDTM on either side makes it start over.
INSTANTIATE_TEST_SUITE_P(
    BrokenDownload, FileAtTheRetry,
    ::testing::Values(
        ReplacedCase{"same_size_new_time_starts_over", true, "213 20261214035400", "213 20261214040000", true, false},
        ReplacedCase{"same_size_same_time_resumes", true, "213 20261214035400", "213 20261214035400", false, true},
        ReplacedCase{"time_refused_at_the_retry_starts_over", true, "213 20261214035400", "550 No time.", false, false},
        ReplacedCase{"time_refused_before_starts_over", true, "550 No time.", "213 20261214035400", false, false},
        ReplacedCase{"no_mdtm_offered_same_size_resumes", false, "", "", false, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quindo::testing
