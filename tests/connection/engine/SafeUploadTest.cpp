// Uploads never destroy the server's copy: the bytes go to a temporary name
// beside the target and replace it by a rename only once the server has the
// whole file; servers that will not play along get the file stored in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/PartialUploadName.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// The temporary name of up.bin with its varying hex part masked as '*', which is how
// maskTemporaryNames shows it in the recorded commands.
constexpr const char* Temp = ".up.bin.quindo-part-*";

// Bytes that differ from their neighbours, so that a piece at the wrong
// offset shows; no CR or LF, so that text mode sends them unchanged.
std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // For example, i = 1 gives 7, and i = 251 gives (1757 + 1) & 0xff = 222; the i / 251 term
        // shifts the pattern by one every 251 bytes, so it does not simply repeat every 256 bytes.
        const auto byte = static_cast<char>((i * 7 + i / 251) & 0xff);
        // CR and LF become 'x', so a text-mode transfer has no line endings to translate and
        // delivers exactly these bytes.
        bytes[i] = byte == '\n' || byte == '\r' ? 'x' : byte;
    }
    return bytes;
}

std::string lastDescription(const ClientUnderTest& client)
{
    // Gives an empty string when nothing was recorded, so it can always be streamed into a failure
    // message.
    return client.descriptions.empty() ? "" : client.descriptions.back();
}

Strings since(const ScriptedFtpServer& server, std::size_t from)
{
    const Strings all = maskTemporaryNames(server.commands());
    // Gives the masked commands from index from onward, or an empty list when from is at or past
    // the end.
    return from < all.size() ? Strings(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()) : Strings{};
}

// The members are built in declaration order, so the server's port exists before the client is
// given it, and the local temporary directory is the current directory while the client runs.
class SafeUpload : public ::testing::Test {
protected:
    // Lists the directory so that the session knows the target (its size and mode).
    void listTarget(const std::string& line)
    {
        server.setListing(line);
        // The listing must hold exactly one entry, so each line passed here names a single file.
        ASSERT_EQ(client.readListing().size(), 1u);
    }

    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    ClientUnderTest client{server.port(), "alice", "secret", 2s};
};

// script installs server rules before the login; commands is the exact dialogue of the upload
// alone.
struct OutcomeCase {
    const char* name;
    std::function<void(ScriptedFtpServer&)> script;
    const char* listing;  // the listing read before the upload; "" for none
    bool binary;
    Strings commands;           // after the login (and the listing), temporary names masked
    Strings names;              // the stored files afterwards
    // Rows where the old copy is overwritten in place, or its listed mode is set on the new file,
    // expect 0750, the mode the old copy is given at the start.
    std::uint16_t mode = 0644;  // of up.bin afterwards
};

class UploadOutcome : public SafeUpload, public ::testing::WithParamInterface<OutcomeCase> { };

TEST_P(UploadOutcome, ReplacesTheTargetOnlyWithTheWholeFile)
{
    const auto& row = GetParam();
    const std::string bytes = patterned(70000);
    // Besides the target, the server holds an unrelated file and two left-overs shaped like
    // temporary names: one belongs to another file and one to up.bin.
    local.write("up.bin", bytes);
    server.storeFile("up.bin", "the server's older copy", 0750);
    server.storeFile("other.bin", "someone else's", 0600);
    server.storeFile(".other.bin.quindo-part-0badf00d", "another file's left-over");
    server.storeFile(".up.bin.quindo-part-0badf00d", "a left-over of this one");
    row.script(server);
    client.ftp.BinaryTransfer = row.binary;
    ASSERT_TRUE(client.connect());
    // An empty listing string is false here, so those rows upload without reading a listing first.
    if (*row.listing)
        listTarget(row.listing);
    // Commands are counted here, so the comparison below covers the upload and not the login or
    // the listing.
    const std::size_t before = server.commands().size();

    EXPECT_TRUE(client.ftp.PutFile("up.bin", "up.bin")) << lastDescription(client);
    EXPECT_TRUE(client.errors.empty());
    EXPECT_EQ(since(server, before), row.commands);
    // Comparing with == inside EXPECT_TRUE reports a mismatch without printing both 70000-byte
    // strings.
    EXPECT_TRUE(server.storedFile("up.bin") == bytes);
    EXPECT_EQ(server.storedNames(), row.names);
    EXPECT_EQ(server.storedMode("up.bin"), row.mode);
}

// In a binary upload, SIZE on the temporary name checks that the server holds every byte before
// RNFR/RNTO puts the file in the target's place.
const Strings Renamed = {
    "TYPE I",     "EPSV", std::string("STOR ") + Temp, std::string("SIZE ") + Temp, std::string("RNFR ") + Temp,
    "RNTO up.bin"};
// The names left when no left-over was deleted; LeftoverGone lacks only up.bin's own left-over.
const Strings Everything = {".other.bin.quindo-part-0badf00d", ".up.bin.quindo-part-0badf00d", "other.bin", "up.bin"};
const Strings LeftoverGone = {".other.bin.quindo-part-0badf00d", "other.bin", "up.bin"};
// The listed mode is rwxr-x---, that is 750, which keeps_the_listed_mode expects to be set on the
// temporary file with SITE CHMOD before the rename.
constexpr const char* ListedWithMode = "-rwxr-x--- 1 ftp ftp 23 Sep 10 12:00 up.bin\r\n";
const std::string Stor = std::string("STOR ") + Temp;
const std::string Size = std::string("SIZE ") + Temp;
const std::string Rnfr = std::string("RNFR ") + Temp;

// Fallbacks shown by the rows: a refused RNTO leads to DELE of the target and a second rename, a
// refused RNFR leads to DELE of the temporary file and STOR under the real name, and a refused
// temporary STOR goes straight to STOR up.bin.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadOutcome,
    ::testing::Values(
        OutcomeCase{"replaces_an_unlisted_target", [](ScriptedFtpServer&) {}, "", true, Renamed, Everything},
        OutcomeCase{"keeps_the_listed_mode",
                    [](ScriptedFtpServer&) {},
                    ListedWithMode,
                    true,
                    {"TYPE I", "EPSV", Stor, Size, std::string("SITE CHMOD 750 ") + Temp, Rnfr, "RNTO up.bin"},
                    Everything,
                    0750},
        OutcomeCase{"text_mode_trusts_the_final_reply",
                    [](ScriptedFtpServer&) {},
                    "",
                    false,
                    {"TYPE A", "EPSV", Stor, Rnfr, "RNTO up.bin"},
                    Everything},
        OutcomeCase{"mode_refused_still_replaces",
                    [](ScriptedFtpServer& s) { s.add({.verb = "SITE", .text = "502 SITE not implemented."}); },
                    ListedWithMode,
                    true,
                    {"TYPE I", "EPSV", Stor, Size, std::string("SITE CHMOD 750 ") + Temp, Rnfr, "RNTO up.bin"},
                    Everything},
        OutcomeCase{"removes_a_listed_leftover_of_the_same_file",
                    [](ScriptedFtpServer&) {},
                    "-rw-r--r-- 1 ftp ftp 23 Sep 10 12:00 .up.bin.quindo-part-0badf00d\r\n",
                    true,
                    {"TYPE I", "DELE .up.bin.quindo-part-*", "EPSV", Stor, Size, Rnfr, "RNTO up.bin"},
                    LeftoverGone},
        OutcomeCase{"rename_over_an_existing_file_refused",
                    [](ScriptedFtpServer& s) { s.add({.verb = "RNTO", .times = 1, .text = "553 File exists."}); },
                    "",
                    true,
                    {"TYPE I", "EPSV", Stor, Size, Rnfr, "RNTO up.bin", "DELE up.bin", Rnfr, "RNTO up.bin"},
                    Everything},
        OutcomeCase{
            "rename_not_offered",
            [](ScriptedFtpServer& s) { s.add({.verb = "RNFR", .text = "502 RNFR not implemented."}); },
            "",
            true,
            // RNTO goes out with RNFR, and is refused for want of it.
            {"TYPE I", "EPSV", Stor, Size, Rnfr, "RNTO up.bin", std::string("DELE ") + Temp, "EPSV", "STOR up.bin"},
            Everything,
            0750},
        // The old copy went for a rename that failed all the same: the whole
        // new one in the temporary file stays until up.bin is stored again.
        OutcomeCase{"rename_refused",
                    [](ScriptedFtpServer& s) { s.add({.verb = "RNTO", .text = "550 Permission denied."}); },
                    "",
                    true,
                    {"TYPE I", "EPSV", Stor, Size, Rnfr, "RNTO up.bin", "DELE up.bin", Rnfr, "RNTO up.bin", "EPSV",
                     "STOR up.bin", std::string("DELE ") + Temp},
                    Everything},
        OutcomeCase{
            "temporary_name_refused",
            [](ScriptedFtpServer& s) { s.add({.verb = "STOR", .times = 1, .text = "553 Could not create file."}); },
            "",
            true,
            {"TYPE I", "EPSV", Stor, "EPSV", "STOR up.bin"},
            Everything,
            0750}),
    [](const auto& info) { return info.param.name; });

// refusal is a single server rule after which the session should stop using temporary names.
struct InPlaceCase {
    const char* name;
    FaultRule refusal;
};

class RefusingServer : public SafeUpload, public ::testing::WithParamInterface<InPlaceCase> { };

// Once refused, the session does not ask again: each later file goes straight to its name.
TEST_P(RefusingServer, GetsLaterFilesStoredInPlace)
{
    local.write("a", "first");
    local.write("b", "second");
    server.add(GetParam().refusal);
    ASSERT_TRUE(client.connect());
    // The first upload must still succeed through a fallback before the second is watched.
    ASSERT_TRUE(client.ftp.PutFile("a", "a"));
    const std::size_t before = server.commands().size();
    EXPECT_TRUE(client.ftp.PutFile("b", "b"));
    // The second upload sends only EPSV and STOR b: no temporary name, SIZE or rename, and no TYPE
    // I, which the first upload already sent.
    EXPECT_EQ(since(server, before), (Strings{"EPSV", "STOR b"}));
    EXPECT_EQ(server.storedFile("a"), "first");
    EXPECT_EQ(server.storedFile("b"), "second");
    // Neither upload leaves a temporary file on the server.
    EXPECT_EQ(server.storedNames(), (Strings{"a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusingServer,
                         ::testing::Values(InPlaceCase{"temporary_name",
                                                       {.verb = "STOR", .times = 1, .text = "550 Permission denied."}},
                                           InPlaceCase{"rename", {.verb = "RNFR", .text = "500 Unknown command."}}),
                         [](const auto& info) { return info.param.name; });

struct FailureCase {
    const char* name;
    FaultRule fault;
    std::int16_t error;
};

class FailedUpload : public SafeUpload, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(FailedUpload, LeavesTheOldCopyAndNoTemporaryFile)
{
    // The 200000 bytes let the DropData rule below cut the data connection after 100000, half way.
    local.write("up.bin", patterned(200000));
    server.storeFile("up.bin", "the server's older copy");
    server.add(GetParam().fault);
    ASSERT_TRUE(client.connect());
    EXPECT_FALSE(client.ftp.PutFile("up.bin", "up.bin"));
    EXPECT_EQ(client.lastError(), GetParam().error);
    // The old copy keeps its content and up.bin is the only name left, so the temporary file was
    // removed after the failure.
    EXPECT_EQ(server.storedFile("up.bin"), "the server's older copy");
    EXPECT_EQ(server.storedNames(), Strings{"up.bin"});
    // A failed upload still leaves the control connection usable.
    EXPECT_TRUE(client.ftp.IsConnected());
}

// In the second row, SIZE reports 1000 bytes after a complete 200000-byte STOR, so the upload is
// judged short although the data connection closed normally.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedUpload,
    ::testing::Values(FailureCase{"data_connection_cut_half_way",
                                  {.verb = "STOR", .times = 1, .action = FaultRule::DropData, .bytes = 100000},
                                  FtpError::DataConnectionFailed},
                      FailureCase{"server_kept_fewer_bytes",
                                  {.verb = "SIZE", .times = 1, .text = "213 1000"},
                                  FtpError::DataConnectionFailed}),
    [](const auto& info) { return info.param.name; });

struct ResumeCase {
    const char* name;
    std::function<void(ScriptedFtpServer&)> script;
    bool binary;
    const char* resumedWith;  // the data command after the new login
    // -1 means no REST command was expected after the new login.
    long long rest;           // its REST offset, -1 for none
};

class LostMidUpload : public SafeUpload, public ::testing::WithParamInterface<ResumeCase> { };

// The session is closed while the bytes flow: the new login goes on with
// the temporary file where the server says it ended, then renames it.
TEST_P(LostMidUpload, GoesOnWithTheTemporaryFileAfterANewLogin)
{
    const auto& row = GetParam();
    // 400000 bytes with the session dropped after 150000 puts the resume point inside the file, at
    // the offset the rows expect in REST.
    const std::string bytes = patterned(400000);
    local.write("up.bin", bytes);
    server.storeFile("up.bin", "the server's older copy");
    server.add({.verb = "STOR", .times = 1, .action = FaultRule::DropSession, .bytes = 150000});
    row.script(server);
    client.ftp.BinaryTransfer = row.binary;
    ASSERT_TRUE(client.connect());
    EXPECT_TRUE(client.ftp.PutFile("up.bin", "up.bin")) << lastDescription(client);
    EXPECT_TRUE(client.errors.empty());
    EXPECT_EQ(client.reconnections, (std::vector<bool>{true, false}));
    EXPECT_TRUE(server.storedFile("up.bin") == bytes);
    // After the resumed transfer and the rename, no temporary file or left-over remains.
    EXPECT_EQ(server.storedNames(), Strings{"up.bin"});

    const Strings sent = maskTemporaryNames(server.commands());
    // Searching backwards finds the last PASS, that is the newest login; base() turns it into the
    // forward position just after that command.
    const auto login = std::find(sent.rbegin(), sent.rend(), "PASS secret").base();
    const Strings after(login, sent.end());
    // The resumed data command must name the temporary file, not up.bin.
    EXPECT_NE(std::find(after.begin(), after.end(), std::string(row.resumedWith) + " " + Temp), after.end());
    // rfind with position 0 tests for the "REST " prefix; substr(5) drops those five characters,
    // so "REST 150000" yields 150000.
    const auto rest = std::find_if(after.begin(), after.end(), [](const auto& l) { return l.rfind("REST ", 0) == 0; });
    EXPECT_EQ(rest == after.end() ? -1 : std::stoll(rest->substr(5)), row.rest);
}

// REST-and-STOR resumes at 150000, a refused REST gives APPE at the same offset, and with SIZE
// refused or in text mode no REST is sent and STOR starts over.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostMidUpload,
    ::testing::Values(
        ResumeCase{"rest_and_stor", [](ScriptedFtpServer&) {}, true, "STOR", 150000},
        ResumeCase{"appe_where_rest_is_refused",
                   [](ScriptedFtpServer& s) { s.add({.verb = "REST", .text = "502 REST not implemented."}); }, true,
                   "APPE", 150000},
        ResumeCase{"over_where_rest_and_append_are_refused",
                   [](ScriptedFtpServer& s) {
                       // As ProFTPD without AllowStoreRestart: REST is taken, the STOR after it is not.
                       s.add({.verb = "STOR", .times = 1, .text = "150 Ok to send data."});
                       s.add({.verb = "STOR|APPE", .times = 2, .text = "451 Append/Restart not permitted"});
                   },
                   true, "APPE", 150000},
        ResumeCase{"over_where_size_is_not_told",
                   [](ScriptedFtpServer& s) { s.add({.verb = "SIZE", .text = "502 SIZE not implemented."}); }, true,
                   "STOR", -1},
        ResumeCase{"over_in_text_mode", [](ScriptedFtpServer&) {}, false, "STOR", -1}),
    [](const auto& info) { return info.param.name; });

// hold is the rule that stalls the server in the phase under test; inPhase is polled from the
// client's hook to decide when to cancel.
struct CancelCase {
    const char* name;
    FaultRule hold;
    // True once the upload is in the phase the cancel must hit.
    std::function<bool(const ScriptedFtpServer&, const ClientUnderTest&)> inPhase;
};

class CancelledUpload : public SafeUpload, public ::testing::WithParamInterface<CancelCase> { };

bool sentVerb(const ScriptedFtpServer& server, const std::string& verb)
{
    const Strings sent = server.commands();
    // The trailing space makes the whole verb match, so the prefix test does not accept a longer
    // verb that starts with the same letters.
    return std::any_of(sent.begin(), sent.end(), [&](const auto& l) { return l.rfind(verb + " ", 0) == 0; });
}

TEST_P(CancelledUpload, EndsWithinASecondAndLeavesTheOldCopyAlone)
{
    const auto& row = GetParam();
    // 30,000,000 bytes keep the transfer running long enough for the hook to catch the phase.
    local.write("up.bin", patterned(30'000'000));
    server.storeFile("up.bin", "the server's older copy");
    server.add(row.hold);
    ASSERT_TRUE(client.connect());
    // The default time point means "not cancelled yet", so the hook cancels only once even if it
    // runs again.
    Clock::time_point cancelledAt{};
    client.onHook = [&] {
        if (cancelledAt == Clock::time_point{} && row.inPhase(server, client)) {
            cancelledAt = Clock::now();
            client.ftp.CancelStepOne();
            client.ftp.CancelStepTwo();
        }
    };
    EXPECT_FALSE(client.ftp.PutFile("up.bin", "up.bin"));
    ASSERT_NE(cancelledAt, Clock::time_point{});
    // Time is measured from the cancel to PutFile's return and must stay under a second, even
    // while the server holds a reply back.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - cancelledAt).count(), 1.0);
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    client.onHook = nullptr;
    // A reply left over from the aborted transfer would be taken as MKD's answer, so a successful
    // MakeDirectory shows the replies still match their commands.
    EXPECT_TRUE(client.ftp.MakeDirectory("after")) << "the session is in step";
    EXPECT_EQ(server.storedFile("up.bin"), "the server's older copy");
    // A cancel in any phase leaves the old copy and no temporary file.
    EXPECT_EQ(server.storedNames(), Strings{"up.bin"});
}

INSTANTIATE_TEST_SUITE_P(Phases, CancelledUpload,
                         ::testing::Values(CancelCase{"stor_awaited",
                                                      {.verb = "STOR", .times = 1, .text = ""},
                                                      [](const ScriptedFtpServer& s, const ClientUnderTest&) {
                                                          // The phase starts once STOR has gone out and its
                                                          // reply is withheld.
                                                          return sentVerb(s, "STOR");
                                                      }},
                                           CancelCase{"data_flowing",
                                                      {.verb = "NOOP", .times = 0},
                                                      [](const ScriptedFtpServer&, const ClientUnderTest& c) {
                                                          // The phase starts once at least one percent of the
                                                          // file has been reported as sent.
                                                          return !c.percents.empty() && c.percents.back() >= 1;
                                                      }},
                                           CancelCase{"rename_awaited",
                                                      {.verb = "RNFR", .times = 1, .text = ""},
                                                      [](const ScriptedFtpServer& s, const ClientUnderTest&) {
                                                          // The phase starts once RNFR has gone out, so the
                                                          // whole file already sits under the temporary name.
                                                          return sentVerb(s, "RNFR");
                                                      }}),
                         [](const auto& info) { return info.param.name; });

// A server that does not take the abort gets the session closed before the
// temporary file could be deleted: the next upload, on a new login, deletes it.
TEST_F(SafeUpload, ATemporaryFileKeptByAClosedSessionGoesWithTheNextUpload)
{
    local.write("up.bin", patterned(30'000'000));
    local.write("next.bin", "next");
    server.storeFile("up.bin", "the server's older copy");
    // The empty reply texts leave ABOR and the NOOP after it unanswered, so the session closes
    // before the temporary file can be deleted.
    server.add({.verb = "ABOR|NOOP", .times = 2, .text = ""});  // the abort is never answered
    ASSERT_TRUE(client.connect());
    client.onHook = [&] {
        // Only CancelStepOne is called here, unlike in CancelledUpload, which calls both steps.
        if (!client.percents.empty() && client.percents.back() >= 1)
            client.ftp.CancelStepOne();
    };
    EXPECT_FALSE(client.ftp.PutFile("up.bin", "up.bin"));
    EXPECT_EQ(client.lastError(), FtpError::Cancelled);
    client.onHook = nullptr;
    const std::size_t before = server.commands().size();

    // The next upload, over a new login, is the one expected to remove the temporary file.
    EXPECT_TRUE(client.ftp.PutFile("next.bin", "next.bin")) << lastDescription(client);
    const Strings sent = since(server, before);
    // up.bin's temporary file is deleted by its path from the root while next.bin is uploaded.
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::string("DELE /") + Temp), sent.end())
        << ::testing::PrintToString(maskTemporaryNames(server.commands()));
    // The left-over is gone and the old up.bin is untouched.
    EXPECT_EQ(server.storedNames(), (Strings{"next.bin", "up.bin"}));
    EXPECT_EQ(server.storedFile("up.bin"), "the server's older copy");
}

struct NameCase {
    const char* name;
    std::string target;
};

class TemporaryName : public ::testing::TestWithParam<NameCase> { };

TEST_P(TemporaryName, StaysBesideTheTargetWithinTheNameLimitAndIsKnownAgain)
{
    const std::string& target = GetParam().target;
    // The value 0x1a2b3c4d appears as the lowercase hex suffix checked below; the second call with
    // a value one higher must give a different name.
    const std::string name = engine::partialUploadName(target, 0x1a2b3c4d);
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // The name keeps the target's directory prefix, such as "sub/dir/" in the in_a_directory row.
    ASSERT_EQ(name.substr(0, dir.size()), dir);
    const std::string base = name.substr(dir.size());
    EXPECT_LE(base.size(), 255u);
    EXPECT_EQ(base[0], '.');
    // 255 bytes is the limit on the base name; the target's name may be shortened to fit, but the
    // leading dot and the suffix must stay.
    EXPECT_TRUE(base.ends_with(".quindo-part-1a2b3c4d"));
    EXPECT_TRUE(engine::isPartialUploadOf(base, target));
    EXPECT_TRUE(engine::looksLikePartialUpload(base));
    // A name cut to fit cannot tell targets that differ past the cut.
    if (base.size() == target.size() - dir.size() + 22) {
        EXPECT_FALSE(engine::isPartialUploadOf(base, target + "x"));
    }
    EXPECT_NE(engine::partialUploadName(target, 0x1a2b3c4e), name);
}

// The 255-byte name and the 254-byte UTF-8 name both exceed the limit once the 22 extra bytes are
// added, so they exercise the cut.
INSTANTIATE_TEST_SUITE_P(Names, TemporaryName,
                         ::testing::Values(NameCase{"plain", "informe.pdf"}, NameCase{"hidden", ".bashrc"},
                                           NameCase{"in_a_directory", "sub/dir/informe.pdf"},
                                           NameCase{"at_the_limit", std::string(255, 'n')},
                                           // 2-byte characters across the cut: no half character is left.
                                           NameCase{"utf8_cut",
                                                    [] {
                                                        // The result is 127 copies of a two-byte UTF-8
                                                        // character, 254 bytes in all, so an odd cut point
                                                        // would split a character.
                                                        std::string s;
                                                        for (int i = 0; i < 127; ++i)
                                                            s += "\xc3\xb1";
                                                        return s;
                                                    }()}),
                         [](const auto& info) { return info.param.name; });

TEST(TemporaryNameShape, OtherNamesAreNotTakenForLeftovers)
{
    // No suffix, empty hex, uppercase hex, no leading dot, and nine hex digits: none of these may
    // be taken for a temporary file of up.bin.
    for (const char* name : {"up.bin", ".up.bin.quindo-part-", ".up.bin.quindo-part-1A2B3C4D",
                             "up.bin.quindo-part-1a2b3c4d", ".up.bin.quindo-part-1a2b3c4d5"}) {
        EXPECT_FALSE(engine::isPartialUploadOf(name, "up.bin")) << name;
    }
}

}  // namespace
}  // namespace quindo::testing
