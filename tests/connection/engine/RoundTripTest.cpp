// The component sends no command whose answer it already has: the exact
// dialogue against the scripted server, and the size check that must stay
// sound when a size comes from a listing rather than from the server now.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class RoundTrips : public ::testing::Test {
protected:
    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    ClientUnderTest client{server.port(), "alice", "secret", 2s};
};

std::string listingLine(const std::string& name, std::size_t size)
{
    return "-rw-r--r--   1 ftp   ftp   " + std::to_string(size) + " Sep 10 12:00 " + name + "\r\n";
}

TEST_F(RoundTrips, ListedFilesAreFetchedWithoutSizeAndWithOneTypePerModeChange)
{
    server.setFile("a", std::string(3000, 'a'));
    server.setFile("b", "bb");
    server.setFile("c.txt", "one\r\ntwo\r\n");
    local.write("up", "sent");
    server.setListing(listingLine("a", 3000) + listingLine("b", 2) + listingLine("c.txt", 10));
    ASSERT_TRUE(client.connect());
    EXPECT_EQ(client.readListing().size(), 3u);
    EXPECT_TRUE(client.ftp.CloseListing());
    EXPECT_TRUE(client.ftp.GetFile("a", "a"));
    EXPECT_TRUE(client.ftp.GetFile("b", "b"));
    client.ftp.BinaryTransfer = false;
    EXPECT_TRUE(client.ftp.GetFile("c.txt", "c.txt"));
    client.ftp.BinaryTransfer = true;
    EXPECT_TRUE(client.ftp.PutFile("up", "up"));
    EXPECT_EQ(
        maskTemporaryNames(afterLogin(server)),
        (Strings{"EPSV", "LIST", "TYPE I", "EPSV", "RETR a", "EPSV", "RETR b", "TYPE A", "EPSV", "RETR c.txt", "TYPE I",
                 "EPSV", "STOR .up.quindo-part-*", "SIZE .up.quindo-part-*", "RNFR .up.quindo-part-*", "RNTO up"}));
    EXPECT_EQ(local.read("a"), std::string(3000, 'a'));
    EXPECT_EQ(local.read("b"), "bb");
    EXPECT_EQ(local.read("c.txt"), "one\ntwo\n");
    EXPECT_EQ(server.storedFile("up"), "sent");
    EXPECT_TRUE(client.errors.empty());
}

// A listed size that disagrees with what arrived is put to the server: only
// its answer now decides whether the file is whole. Without SIZE nothing
// confirms the listing, which may be older than the file: the file is taken
// as an unlisted one is, rather than failing at every try.
TEST(ListedSizes, DisagreementIsSettledBySizeBeforeJudging)
{
    struct Case {
        const char* name;
        std::size_t listed;
        std::optional<std::string> sizeReply;  // the scripted default: the real size
        bool succeeds;
        Strings dialogue;
    };
    const std::string content(100, 'x');
    const std::vector<Case> cases{
        {"short_file_confirmed_by_size", 5000, "213 5000", false, {"TYPE I", "EPSV", "RETR f", "SIZE f"}},
        {"short_file_and_size_says_another_length", 5000, "213 200", false, {"TYPE I", "EPSV", "RETR f", "SIZE f"}},
        {"stale_listing_and_no_size", 5000, "502 No SIZE here.", true, {"TYPE I", "EPSV", "RETR f", "SIZE f"}},
        {"stale_listing_and_size_unknown_to_the_server",
         101,
         "500 'SIZE': command not understood.",
         true,
         {"TYPE I", "EPSV", "RETR f", "SIZE f"}},
        {"file_shrank_since_the_listing", 5000, std::nullopt, true, {"TYPE I", "EPSV", "RETR f", "SIZE f"}},
        {"file_grew_since_the_listing",
         40,
         std::nullopt,
         true,
         {"TYPE I", "EPSV", "RETR f", "ABOR", "NOOP", "SIZE f", "EPSV", "RETR f"}},
        {"file_grew_and_no_size",
         40,
         "502 No SIZE here.",
         true,
         {"TYPE I", "EPSV", "RETR f", "ABOR", "NOOP", "SIZE f", "EPSV", "RETR f"}},
        {"listing_right", 100, std::nullopt, true, {"TYPE I", "EPSV", "RETR f"}},
    };
    for (const Case& c : cases) {
        ScriptedFtpServer server;
        TempDir local;
        CurrentDirectory inLocal(local.path());
        local.write("f", "older copy");
        server.setFile("f", content);
        server.setListing(listingLine("f", c.listed));
        if (c.sizeReply)
            server.add({.verb = "SIZE", .text = *c.sizeReply});
        ClientUnderTest client(server.port(), "alice", "secret", 2s);
        ASSERT_TRUE(client.connect()) << c.name;
        client.readListing();
        ASSERT_TRUE(client.ftp.CloseListing()) << c.name;
        EXPECT_EQ(client.ftp.GetFile("f", "f") && client.errors.empty(), c.succeeds) << c.name;
        Strings dialogue = afterLogin(server);
        dialogue.erase(dialogue.begin(), dialogue.begin() + 2);  // EPSV, LIST
        EXPECT_EQ(dialogue, c.dialogue) << c.name;
        if (c.succeeds) {
            EXPECT_EQ(local.read("f"), content) << c.name;
        } else {
            EXPECT_EQ(client.lastError(), FtpError::DataConnectionFailed) << c.name;
            EXPECT_EQ(local.read("f"), "older copy") << c.name;
        }
        EXPECT_FALSE(hasTempFiles(local.path())) << c.name;
        EXPECT_TRUE(client.ftp.IsConnected()) << c.name;
    }
}

// Fetched again after the stale listing, the file needs no second try: the
// hint that failed was forgotten.
TEST_F(RoundTrips, AStaleListedSizeIsNotTriedTwice)
{
    server.setFile("f", "short");
    server.setListing(listingLine("f", 5000));
    server.add({.verb = "SIZE", .text = "502 No SIZE here."});
    ASSERT_TRUE(client.connect());
    client.readListing();
    ASSERT_TRUE(client.ftp.CloseListing());
    EXPECT_TRUE(client.ftp.GetFile("f", "f"));
    EXPECT_TRUE(client.ftp.GetFile("g", "f"));
    EXPECT_EQ(local.read("f"), "short");
    EXPECT_EQ(local.read("g"), "short");
    EXPECT_TRUE(client.errors.empty());
    EXPECT_EQ(afterLogin(server),
              (Strings{"EPSV", "LIST", "TYPE I", "EPSV", "RETR f", "SIZE f", "SIZE f", "EPSV", "RETR f"}));
}

// Once a 150 reply has told a file's size, the next files are fetched
// without SIZE; one whose 150 then says nothing is still checked, after it.
TEST_F(RoundTrips, SizeFromThe150ReplySparesSizeAndA150WithoutOneIsCheckedAfter)
{
    server.setFile("a", std::string(1000, 'a'));
    server.setFile("b", std::string(100, 'b'));
    server.setFile("c", "c");
    server.add({.verb = "RETR", .times = 1, .text = "150 Opening BINARY mode data connection for a (1000 bytes)."});
    server.add({.verb = "RETR", .times = 1, .text = "150 Opening BINARY mode data connection for b."});
    server.add({.verb = "SIZE", .times = 1, .text = "213 1000"});
    server.add({.verb = "SIZE", .times = 1, .text = "213 5000"});
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.GetFile("a", "a"));
    EXPECT_FALSE(client.ftp.GetFile("b", "b"));
    EXPECT_EQ(client.lastError(), FtpError::DataConnectionFailed);
    EXPECT_FALSE(std::filesystem::exists(local.path() / "b"));
    EXPECT_TRUE(client.ftp.GetFile("c", "c"));
    EXPECT_EQ(afterLogin(server),
              (Strings{"TYPE I", "SIZE a", "EPSV", "RETR a", "EPSV", "RETR b", "SIZE b", "SIZE c", "EPSV", "RETR c"}));
    EXPECT_EQ(local.read("a"), std::string(1000, 'a'));
    EXPECT_EQ(local.read("c"), "c");
}

// After a first EPSV that worked, the data command goes out right behind
// EPSV; an EPSV refused later costs the file nothing but the step back to PASV.
TEST_F(RoundTrips, DataCommandBehindAnEpsvThatFailsIsSentAgainOverPasv)
{
    server.add({.verb = "EPSV", .times = 1, .text = "229 Entering Extended Passive Mode (|||{port}|)"});
    server.add({.verb = "EPSV", .text = "500 Not now."});
    server.setFile("a", "alpha");
    server.setFile("b", "beta");
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.GetFile("a", "a"));
    EXPECT_TRUE(client.ftp.GetFile("b", "b"));
    EXPECT_TRUE(client.ftp.GetFile("c", "a"));
    EXPECT_EQ(afterLogin(server),
              (Strings{"TYPE I", "SIZE a", "EPSV", "RETR a", "SIZE b", "EPSV", "RETR b", "PASV", "RETR b", "SIZE a",
                       "PASV", "RETR a"}));
    EXPECT_EQ(local.read("b"), "beta");
    EXPECT_EQ(local.read("c"), "alpha");
    EXPECT_TRUE(client.errors.empty());
}

// A server whose feature list names EPSV gets the first data command right
// behind it; should EPSV fail all the same, the command is sent again over PASV.
TEST_F(RoundTrips, EpsvListedByFeatCarriesTheFirstDataCommand)
{
    server.add({.verb = "FEAT", .text = "211-Features:\r\n AUTH TLS\r\n UTF8\r\n EPSV\r\n211 End"});
    server.add({.verb = "EPSV", .text = "500 Not now."});
    server.setListing(listingLine("a", 5));
    ASSERT_TRUE(client.connect());
    EXPECT_EQ(client.readListing().size(), 1u);
    EXPECT_TRUE(client.ftp.CloseListing());
    EXPECT_EQ(afterLogin(server), (Strings{"EPSV", "LIST", "PASV", "LIST"}));
    EXPECT_TRUE(client.errors.empty());
}

TEST_F(RoundTrips, A150SizeIsTheCapOfTheDownload)
{
    server.setFile("a", std::string(1000, 'a'));
    server.setListing(listingLine("a", 1000));
    server.add({.verb = "RETR", .text = "150 Opening BINARY mode data connection for a (10 bytes)."});
    ASSERT_TRUE(client.connect());
    client.readListing();
    EXPECT_TRUE(client.ftp.CloseListing());
    EXPECT_FALSE(client.ftp.GetFile("a", "a"));
    EXPECT_EQ(client.lastError(), FtpError::DataConnectionFailed);
    EXPECT_FALSE(std::filesystem::exists(local.path() / "a"));
    EXPECT_FALSE(hasTempFiles(local.path()));
    EXPECT_TRUE(client.ftp.IsConnected());
}

// CWD is followed by PWD only when the new directory cannot be known from
// the reply and the directory before.
TEST(ChangeDirectory, AsksPwdOnlyWhenThePathCannotBeKnown)
{
    struct Case {
        const char* name;
        std::string start;
        std::string argument;
        std::string cwdReply;
        bool pwdAsked;
        std::string after;
    };
    const std::vector<Case> cases{
        {"listed_directory", "/pub", "docs", "250 Directory successfully changed.", false, "/pub/docs"},
        {"listed_directory_from_root", "/", "docs", "250 Ok.", false, "/docs"},
        {"parent", "/pub/docs", "..", "250 Ok.", false, "/pub"},
        {"parent_of_root", "/", "..", "250 Ok.", false, "/"},
        // The reply's text is free text: a quoted path in it proves nothing.
        {"quoted_reply", "/pub", "elsewhere", "250 \"/srv/elsewhere\" is the current directory.", true, "/real/latest"},
        {"directory_message_of_a_listed_directory", "/pub", "docs",
         "250-Read \"/pub/README.txt\" first\r\n250 Directory successfully changed.", false, "/pub/docs"},
        {"directory_message_of_another_directory", "/pub", "hidden",
         "250-Read \"/pub/README.txt\" first\r\n250 Directory successfully changed.", true, "/real/latest"},
        {"link_to_a_directory", "/pub", "latest", "250 Ok.", true, "/real/latest"},
        {"not_listed", "/pub", "hidden", "250 Ok.", true, "/real/latest"},
        {"path_with_slash", "/pub", "docs/old", "250 Ok.", true, "/real/latest"},
        {"dot", "/pub", ".", "250 Ok.", true, "/real/latest"},
        {"relative_start", "C:", "docs", "250 Ok.", true, "/real/latest"},
    };
    for (const Case& c : cases) {
        ScriptedFtpServer server;
        server.add({.verb = "PWD", .times = 1, .text = "257 \"" + c.start + "\""});
        server.add({.verb = "PWD", .text = "257 \"/real/latest\""});
        server.add({.verb = "CWD", .text = c.cwdReply});
        server.add({.verb = "CDUP", .text = c.cwdReply});
        server.setListing("drwxr-xr-x 2 ftp ftp 4096 Sep 10 12:00 docs\r\n"
                          "lrwxrwxrwx 1 ftp ftp 4 Sep 10 12:00 latest -> real\r\n");
        ClientUnderTest client(server.port(), "alice", "secret", 2s);
        ASSERT_TRUE(client.connect()) << c.name;
        client.readListing();
        ASSERT_TRUE(client.ftp.CloseListing()) << c.name;
        EXPECT_TRUE(client.ftp.ChangeDirectory(c.argument)) << c.name;
        EXPECT_EQ(client.ftp.RemoteDirectory(), c.after) << c.name;
        const Strings dialogue = afterLogin(server);
        EXPECT_EQ(dialogue.back() == "PWD", c.pwdAsked) << c.name;
    }
}

TEST_F(RoundTrips, AChangedDirectoryForgetsTheListedSizes)
{
    server.setFile("f", std::string(100, 'x'));
    server.setListing(listingLine("f", 100));
    ASSERT_TRUE(client.connect());
    client.readListing();
    EXPECT_TRUE(client.ftp.CloseListing());
    EXPECT_TRUE(client.ftp.ChangeDirectory("sub"));
    EXPECT_TRUE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(afterLogin(server), (Strings{"EPSV", "LIST", "CWD sub", "PWD", "TYPE I", "SIZE f", "EPSV", "RETR f"}));
}

// A data connection that cannot be opened is reported as such, without
// waiting for the server's own time-out, when active mode is refused too.
TEST_F(RoundTrips, DataConnectionThatCannotBeOpenedIsReportedWithoutHanging)
{
    const std::uint16_t closed = freeLoopbackPortBlock(1);
    server.add({.verb = "EPSV", .text = "229 Entering Extended Passive Mode (|||" + std::to_string(closed) + "|)"});
    server.add({.verb = "EPRT|PORT", .text = "500 Not understood."});
    server.setFile("f", "content");
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.GetFile("f", "f"));
    EXPECT_EQ(client.lastError(), FtpError::DataConnectionFailed);
    EXPECT_FALSE(std::filesystem::exists(local.path() / "f"));
    EXPECT_FALSE(hasTempFiles(local.path()));
}

}  // namespace
}  // namespace quindo::testing
