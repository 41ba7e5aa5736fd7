// A batch's next download sent ahead: its MDTM, EPSV and RETR go out as the
// bytes of the file before it end, and whatever call comes next either takes
// them or withdraws them, with the dialogue in step and no file touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/Trace.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Every file of the server has five bytes, and RETR's 150 says so, as vsftpd's does.
const FaultRule SizeIn150{.verb = "RETR", .text = "150 Opening BINARY mode data connection (5 bytes)."};
const FaultRule OffersEpsvAndMdtm{.verb = "FEAT", .text = "211-Features:\r\n EPSV\r\n MDTM\r\n SIZE\r\n211 End"};

std::string contentOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

long countOf(const Strings& lines, const std::string& line)
{
    return std::count(lines.begin(), lines.end(), line);
}

class DownloadAhead : public ::testing::Test {
protected:
    DownloadAhead()
    {
        server.add(OffersEpsvAndMdtm);
        server.add(SizeIn150);
        for (const char* name : {"a", "b", "c"})
            server.setFile(name, std::string(5, name[0]));
    }

    // The first file of a batch, with the next one announced.
    void getFirst()
    {
        ASSERT_TRUE(client.connect());
        client.ftp.AnnounceNextGet("b");
        ASSERT_TRUE(client.ftp.GetFile("a", "a"));
        ASSERT_EQ(contentOf(local.path() / "a"), "aaaaa");
    }

    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    ClientUnderTest client{server.port(), "alice", "secret", 2s};
};

TEST_F(DownloadAhead, TheNextFilesCommandsGoOutBeforeTheFinalReplyOfThisOne)
{
    TempDir traceDir{"quindo-trace"};
    ASSERT_TRUE(engine::trace::start(traceDir.path() / "trace"));
    getFirst();
    engine::trace::stop();
    const std::string trace = traceDir.read("trace");
    const auto sentAhead = trace.find("> RETR b");
    const auto finalOfA = trace.find("< 226", trace.find("> RETR a"));
    ASSERT_NE(sentAhead, std::string::npos) << trace;
    EXPECT_LT(sentAhead, finalOfA) << trace;
    EXPECT_FALSE(std::filesystem::exists(local.path() / "b")) << "nothing of b is written before it is asked for";
}

TEST_F(DownloadAhead, ABatchTakesWhatWasSentAhead)
{
    getFirst();
    client.ftp.AnnounceNextGet("c");
    ASSERT_TRUE(client.ftp.GetFile("b", "b"));
    ASSERT_TRUE(client.ftp.GetFile("c", "c"));
    EXPECT_EQ(contentOf(local.path() / "b"), "bbbbb");
    EXPECT_EQ(contentOf(local.path() / "c"), "ccccc");
    EXPECT_TRUE(client.errors.empty());
    const Strings sent = server.commands();
    EXPECT_EQ(countOf(sent, "EPSV"), 3) << "each file one EPSV: what went ahead was used";
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(countOf(sent, std::string("RETR ") + name), 1) << name;
    EXPECT_EQ(countOf(sent, "ABOR"), 0);
}

// Whatever call comes instead of the announced download gets the session in
// step first: the RETR the server held is started and aborted, and the call answered.
TEST_F(DownloadAhead, AnyOtherCallWithdrawsIt)
{
    struct Case {
        const char* name;
        std::function<bool(ClientUnderTest&)> call;
        std::string verb;  // the call's own command, sent after the withdrawn RETR
    };
    const std::vector<Case> cases{
        {"change_directory", [](ClientUnderTest& c) { return c.ftp.ChangeDirectory("sub"); }, "CWD sub"},
        {"another_file", [](ClientUnderTest& c) { return c.ftp.GetFile("c", "c"); }, "RETR c"},
        {"same_file_as_text",
         [](ClientUnderTest& c) {
             c.ftp.BinaryTransfer = false;
             return c.ftp.GetFile("b", "b");
         },
         "TYPE A"},
        {"listing", [](ClientUnderTest& c) { return c.readListing().size() == 1; }, "LIST"},
        {"upload", [](ClientUnderTest& c) { return c.ftp.PutFile("a", "a2"); }, "RNTO a2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server;
        server.add(OffersEpsvAndMdtm);
        server.add(SizeIn150);
        for (const char* name : {"a", "b", "c"})
            server.setFile(name, std::string(5, name[0]));
        server.setListing("-rw-r--r-- 1 u g 5 Jan  1 00:00 a\r\n");
        TempDir local;
        CurrentDirectory inLocal{local.path()};
        ClientUnderTest client{server.port(), "alice", "secret", 2s};
        ASSERT_TRUE(client.connect());
        client.ftp.AnnounceNextGet("b");
        ASSERT_TRUE(client.ftp.GetFile("a", "a"));

        EXPECT_TRUE(c.call(client));
        EXPECT_TRUE(client.errors.empty()) << (client.descriptions.empty() ? "" : client.descriptions.back());
        EXPECT_TRUE(client.reconnections.empty()) << "withdrawn, not dropped";
        const Strings sent = server.commands();
        const auto withdrawn = std::find(sent.begin(), sent.end(), "RETR b");
        ASSERT_NE(withdrawn, sent.end());
        EXPECT_NE(std::find(withdrawn, sent.end(), c.verb), sent.end()) << "the call's own command comes after it";
        EXPECT_EQ(countOf(sent, "ABOR"), 1) << "b is started and aborted, as a cancel ends a transfer";
        if (c.verb == "TYPE A") {
            EXPECT_EQ(contentOf(local.path() / "b"), "bbbbb");
        } else {
            EXPECT_FALSE(std::filesystem::exists(local.path() / "b")) << "a withdrawn file is never written";
        }
        EXPECT_FALSE(hasTempFiles(local.path()));
        // In step: the next command gets its own answer.
        EXPECT_TRUE(client.ftp.ChangeDirectory("after"));
        EXPECT_EQ(sent.size() + 2, server.commands().size()) << "CWD after, PWD";
        EXPECT_TRUE(client.errors.empty());
    }
}

// The withdraw aborts b as a cancel would; a server that does not answer the
// abort gets the session closed, and the next call logs in again.
TEST_F(DownloadAhead, AServerThatHoldsOnToTheWithdrawnFileCostsANewLogin)
{
    server.add({.verb = "ABOR|NOOP", .times = 2, .text = ""});
    ClientUnderTest quick{server.port(), "alice", "secret", 500ms};
    ASSERT_TRUE(quick.connect());
    quick.ftp.AnnounceNextGet("b");
    ASSERT_TRUE(quick.ftp.GetFile("a", "a"));
    EXPECT_TRUE(quick.ftp.ChangeDirectory("sub")) << quick.descriptions.back();
    EXPECT_EQ(quick.reconnections, (std::vector<bool>{true, false}));
    EXPECT_TRUE(quick.ftp.IsConnected());
    EXPECT_FALSE(std::filesystem::exists(local.path() / "b"));
}

// A cancel while the server holds the next file's RETR behind this file's
// final reply: no abort could be read in time (the server answers it only
// after that RETR), so the session is closed at once and heals on the next call.
TEST_F(DownloadAhead, ACancelWithTheNextFileSentAheadClosesTheSession)
{
    std::atomic<bool> aheadArrived{false};
    server.add({.verb = "RETR", .times = 1, .action = FaultRule::HoldFinalReply});
    int mdtms = 0;
    server.add({.verb = "MDTM", .times = 2, .action = FaultRule::Run, .run = [&] {
                    if (++mdtms == 2) {
                        aheadArrived = true;
                        std::this_thread::sleep_for(1s);
                    }
                }});
    ASSERT_TRUE(client.connect());
    client.onHook = [&] {
        if (aheadArrived)
            client.ftp.CancelStepOne();
    };
    client.ftp.AnnounceNextGet("b");
    EXPECT_FALSE(client.ftp.GetFile("a", "a"));
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    client.onHook = nullptr;
    EXPECT_FALSE(std::filesystem::exists(local.path() / "a"));
    EXPECT_FALSE(hasTempFiles(local.path()));

    EXPECT_TRUE(client.ftp.ChangeDirectory("sub")) << client.descriptions.back();
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
    // The server serves the new login only once it has read all of the first session.
    EXPECT_EQ(countOf(server.commands(), "ABOR"), 0) << "no abort the server could not answer in time";
}

// The next file's RETR went out behind this file's final reply: its refusal
// is told with its own command, never with the file read before it.
TEST(DownloadAheadRefusal, NamesTheCommandItAnswers)
{
    ScriptedFtpServer server;
    server.add(OffersEpsvAndMdtm);
    server.add({.verb = "RETR", .times = 1, .text = "150 Opening BINARY mode data connection (5 bytes)."});
    server.add({.verb = "RETR", .times = 1, .text = "550 sub: not a plain file."});
    server.setFile("año.txt", "aaaaa");
    server.setFile("ñandú.txt", "bbbbb");
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    ClientUnderTest client{server.port(), "alice", "secret", 2s};
    ASSERT_TRUE(client.connect());
    client.ftp.AnnounceNextGet("ñandú.txt");
    ASSERT_TRUE(client.ftp.GetFile("año.txt", "año.txt"));
    EXPECT_FALSE(client.ftp.GetFile("ñandú.txt", "ñandú.txt"));
    ASSERT_EQ(client.descriptions.size(), 1u);
    const std::string& told = client.descriptions.back();
    EXPECT_NE(told.find("RETR ñandú.txt"), std::string::npos) << told;
    EXPECT_EQ(told.find("año"), std::string::npos) << told;
    EXPECT_NE(told.find("550 sub: not a plain file."), std::string::npos) << told;
    const Strings sent = server.commands();
    EXPECT_EQ(countOf(sent, "RETR ñandú.txt"), 1) << "the one sent ahead was taken";
}

TEST_F(DownloadAhead, NothingGoesAheadWhenThisFileNeedsTheServerAgain)
{
    struct Case {
        const char* name;
        FaultRule rule;  // how a's transfer or size departs from the plain case
    };
    // a's size unknown from its 150 and not listed: SIZE follows the transfer, so nothing may go ahead of it.
    const std::vector<Case> cases{
        {"size_asked_after", {.verb = "RETR", .times = 1, .text = "150 Opening data connection."}},
        {"cut_short", {.verb = "RETR", .times = 1, .action = FaultRule::DropData, .bytes = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server;
        server.add(OffersEpsvAndMdtm);
        server.add(c.rule);
        server.add(SizeIn150);
        for (const char* name : {"a", "b"})
            server.setFile(name, std::string(5, name[0]));
        TempDir local;
        CurrentDirectory inLocal{local.path()};
        ClientUnderTest client{server.port(), "alice", "secret", 2s};
        ASSERT_TRUE(client.connect());
        client.ftp.AnnounceNextGet("b");
        client.ftp.GetFile("a", "a");
        ASSERT_TRUE(client.ftp.GetFile("b", "b"));
        EXPECT_EQ(contentOf(local.path() / "b"), "bbbbb");
        const Strings sent = server.commands();
        const auto retrB = std::find(sent.begin(), sent.end(), "RETR b");
        ASSERT_NE(retrB, sent.end());
        EXPECT_EQ(std::count(retrB, sent.end(), "RETR b"), 1);
    }
}

}  // namespace
}  // namespace quindo::testing
