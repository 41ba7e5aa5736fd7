// The component against real servers it did not write (RealServerFixture.h
// says which and how): what a user does in a session, on each of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/RealServerFixture.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;

// Seeds the generator with `size`, so the same size always yields the same bytes. That lets a test
// compare a file against a fresh `randomBytes(size)` instead of keeping the original. Each byte is
// the low 8 bits of one 64-bit draw.
std::string randomBytes(std::size_t size)
{
    std::mt19937_64 random(size);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Erases only the '\r' of each CRLF pair, leaving lone '\r' and lone '\n' alone. After an erase,
// `pos` already points at the '\n', so the next search starts there. For example, "a\r\nb\n"
// becomes "a\nb\n".
std::string withLfOnly(std::string text)
{
    for (auto pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos))
        text.erase(pos, 1);
    return text;
}

// Adds nothing to the fixture; it gives these tests their own suite name for the instantiation at
// the end of the file.
class RealServer : public RealServerFixture { };

TEST_P(RealServer, WrongPasswordIsLoginRefused)
{
    // `Connect` still returns true although the login is refused. The refusal shows instead as an
    // unconnected session and exactly one LoginRefused error.
    const auto wrong = newClient("not-the-password");
    EXPECT_TRUE(wrong->ftp.Connect());
    EXPECT_FALSE(wrong->ftp.IsConnected());
    EXPECT_EQ(wrong->errors, std::vector<std::int16_t>{FtpError::LoginRefused});
}

TEST_P(RealServer, DirectoryOperationsAndTheirFailures)
{
    auto& c = client();
    // The starting directory is kept so that ".." and a failed change can both be checked against
    // it.
    const std::string home = c.ftp.RemoteDirectory();
    ASSERT_FALSE(home.empty());
    EXPECT_TRUE(c.ftp.MakeDirectory("mi carpeta")) << lastDescription();
    EXPECT_TRUE(std::filesystem::is_directory(remote_.path() / "mi carpeta"));
    EXPECT_TRUE(c.ftp.ChangeDirectory("mi carpeta")) << lastDescription();
    EXPECT_NE(c.ftp.RemoteDirectory(), home);
    EXPECT_TRUE(c.ftp.ChangeDirectory(".."));
    EXPECT_EQ(c.ftp.RemoteDirectory(), home);
    EXPECT_TRUE(c.ftp.RemoveDirectory("mi carpeta"));
    EXPECT_FALSE(std::filesystem::exists(remote_.path() / "mi carpeta"));
    remote_.write("doomed.txt", "x");
    EXPECT_TRUE(c.ftp.DeleteFile("doomed.txt"));
    EXPECT_FALSE(std::filesystem::exists(remote_.path() / "doomed.txt"));
    EXPECT_TRUE(c.errors.empty()) << lastDescription();

    // Each of the four refusals below (missing directory twice, missing file, second MakeDirectory
    // of "twice") adds one CommandRefused. A failed CWD must also leave the remembered directory
    // unchanged.
    EXPECT_FALSE(c.ftp.ChangeDirectory("no such dir"));
    EXPECT_EQ(c.ftp.RemoteDirectory(), home);
    EXPECT_FALSE(c.ftp.RemoveDirectory("no such dir"));
    EXPECT_FALSE(c.ftp.DeleteFile("no such file"));
    EXPECT_TRUE(c.ftp.MakeDirectory("twice"));
    EXPECT_FALSE(c.ftp.MakeDirectory("twice"));
    EXPECT_EQ(c.errors, std::vector<std::int16_t>(4, FtpError::CommandRefused));
    // A refused command must not cost the session.
    EXPECT_TRUE(c.ftp.IsConnected());
}

TEST_P(RealServer, BinaryRoundTripOfSeveralMegabytes)
{
    auto& c = client();
    // 5 MiB plus 12345 bytes gives an odd size (5255225), so the last block of the transfer is a
    // partial one.
    const std::string bytes = randomBytes((5 << 20) + 12345);
    local_.write("sent.bin", bytes);
    ASSERT_TRUE(c.ftp.PutFile("sent.bin", "stored.bin")) << lastDescription();
    EXPECT_EQ(remote_.read("stored.bin"), bytes);
    ASSERT_TRUE(c.ftp.GetFile("back.bin", "stored.bin")) << lastDescription();
    EXPECT_EQ(local_.read("back.bin"), bytes);
}

TEST_P(RealServer, TextRoundTripOfMixedLineEnds)
{
    auto& c = client();
    std::string text;
    // Lines where i % 3 is 0 end in LF and the others in CRLF: i=0 gives "línea 0\n", i=1 gives
    // "línea 1\r\n". The "í" also carries non-ASCII bytes through text mode.
    for (int i = 0; i < 20000; ++i)
        text += "línea " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    local_.write("mixed.txt", text);
    // Text type: both the stored copy and the copy fetched back must have LF-only line ends.
    c.ftp.BinaryTransfer = false;
    ASSERT_TRUE(c.ftp.PutFile("mixed.txt", "stored.txt")) << lastDescription();
    EXPECT_EQ(remote_.read("stored.txt"), withLfOnly(text)) << "a Unix server stores LF line ends";
    ASSERT_TRUE(c.ftp.GetFile("back.txt", "stored.txt")) << lastDescription();
    EXPECT_EQ(local_.read("back.txt"), withLfOnly(text));
}

TEST_P(RealServer, ListingReadLoopDeliversEveryEntry)
{
    auto& c = client();
    const std::vector<std::string> names = {"alpha.txt", "mi fichero.txt", "zeta"};
    for (const auto& name : names)
        remote_.write(name, "x");
    std::filesystem::create_directory(remote_.path() / "sub");
    // The raw listing lines. Each file name must end exactly one line as " name\r\n", so the lines
    // keep the server's CRLF. Every line must be whole and end in '\n'.
    const auto lines = c.readListing();
    EXPECT_TRUE(c.errors.empty()) << lastDescription();
    for (const auto& name : names) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(" " + name + "\r\n") != std::string::npos; }),
                  1)
            << name;
    }
    for (const auto& line : lines)
        EXPECT_EQ(line.back(), '\n');
    // A command after the listing proves the data transfer left the control connection in step.
    EXPECT_TRUE(c.ftp.MakeDirectory("after"));
}

TEST_P(RealServer, ProgressGoesFromZeroToOneHundredOnce)
{
    auto& c = client();
    remote_.write("four.bin", randomBytes(4 << 20));
    local_.write("up.bin", randomBytes(3 << 20));
    for (int upload = 0; upload < 2; ++upload) {
        c.percents.clear();
        // Pass 0 downloads 4 MiB and pass 1 uploads 3 MiB. Both must report at least a start and
        // an end.
        ASSERT_TRUE(upload ? c.ftp.PutFile("up.bin", "up.bin") : c.ftp.GetFile("four.bin", "four.bin"));
        ASSERT_GE(c.percents.size(), 2u);
        EXPECT_EQ(c.percents.front(), 0);
        EXPECT_EQ(c.percents.back(), 100);
        EXPECT_EQ(std::count(c.percents.begin(), c.percents.end(), 100), 1);
        // Sorted with no equal neighbours means strictly rising, so 100 can appear only once, at
        // the end.
        EXPECT_TRUE(std::is_sorted(c.percents.begin(), c.percents.end()));
        EXPECT_EQ(std::adjacent_find(c.percents.begin(), c.percents.end()), c.percents.end()) << "only changes";
    }
}

TEST_P(RealServer, CancelInTheMiddleThenTheSessionGoesOn)
{
    auto& c = client();
    // Sparse: large enough to be mid-way when the hook cancels, and costs no disk.
    std::filesystem::resize_file(remote_.write("huge.bin", ""), 1LL << 30);
    // `write` returns the file's path. Growing an empty file to 1 GiB makes it sparse, which keeps
    // it large enough to be mid-way at the cancel while costing no disk.
    std::filesystem::resize_file(local_.write("huge-up.bin", ""), 1LL << 30);
    local_.write("huge.bin", "the user's own file");
    remote_.write("small.txt", "small");
    // Cancels as soon as progress reaches 1%, calling both steps in order from inside the
    // transfer's own hook.
    c.onHook = [&] {
        if (!c.percents.empty() && c.percents.back() >= 1) {
            c.ftp.CancelStepOne();
            c.ftp.CancelStepTwo();
        }
    };
    EXPECT_FALSE(c.ftp.GetFile("huge.bin", "huge.bin"));
    EXPECT_EQ(c.lastError(), FtpError::Cancelled) << lastDescription();
    EXPECT_EQ(std::count(c.percents.begin(), c.percents.end(), 100), 0);
    // The cancelled download must neither replace the user's existing local file nor leave a
    // temporary beside it.
    EXPECT_EQ(local_.read("huge.bin"), "the user's own file");
    EXPECT_FALSE(hasTempFiles(local_.path()));
    c.percents.clear();
    EXPECT_FALSE(c.ftp.PutFile("huge-up.bin", "huge-up.bin"));
    EXPECT_EQ(c.lastError(), FtpError::Cancelled) << lastDescription();
    EXPECT_EQ(std::count(c.percents.begin(), c.percents.end(), 100), 0);

    // Without clearing the hook, the next transfers would be cancelled as well. Clearing the
    // errors makes the later checks count only what follows.
    c.onHook = nullptr;
    c.errors.clear();
    EXPECT_TRUE(c.ftp.GetFile("small.txt", "small.txt")) << lastDescription();
    EXPECT_EQ(local_.read("small.txt"), "small");
    EXPECT_TRUE(c.ftp.PutFile("small.txt", "small-up.txt")) << lastDescription();
    EXPECT_EQ(remote_.read("small-up.txt"), "small");
    // The listing must show the cancelled remote file, the small download's source and the new
    // upload, with no partial "huge-up.bin".
    EXPECT_EQ(listedEntries().size(), 3u) << "huge.bin, small.txt, small-up.txt: the cancelled upload left nothing";
    EXPECT_EQ(namesIn(remote_.path()), (std::set<std::string>{"huge.bin", "small-up.txt", "small.txt"}));
    EXPECT_TRUE(c.errors.empty()) << lastDescription();
    // Every server here takes the abort within the second a cancel allows; on
    // plain Pure-FTPd a cancelled upload still costs a new login (a pending fault).
    if (GetParam() != ServerKind::PureFtpd) {
        EXPECT_TRUE(c.reconnections.empty()) << "a cancel cost a new login";
    }
}

TEST_P(RealServer, FailedDownloadLeavesTheLocalFileUntouched)
{
    auto& c = client();
    local_.write("keep.txt", "precious");
    // `GetFile` takes the local name first and the remote name second. The missing remote file
    // must be refused before the local "keep.txt" is touched.
    EXPECT_FALSE(c.ftp.GetFile("keep.txt", "missing.txt"));
    EXPECT_EQ(c.lastError(), FtpError::CommandRefused);
    EXPECT_EQ(local_.read("keep.txt"), "precious");
    EXPECT_FALSE(hasTempFiles(local_.path()));
}

// A batch that names each next file: its commands go out behind the file
// before it, and the last announcement, never taken, is withdrawn by the
// listing that follows. Sizes from the listing (pyftpdlib) or the 150 (vsftpd).
TEST_P(RealServer, ABatchWithTheNextFileAnnouncedArrivesWhole)
{
    auto& c = client();
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"one.bin", 4096}, {"empty.bin", 0}, {"big.bin", 300 << 10}, {"two.bin", 1}};
    for (const auto& [name, size] : files)
        remote_.write(name, randomBytes(size + name.size()));
    // All four files must be listed before the batch starts, so any change to the listing
    // afterwards is the batch's doing.
    ASSERT_EQ(listedEntries().size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Announces the following file before each get. The last get announces "one.bin", already
        // fetched and never requested again; the listing after the loop must still come out whole.
        c.ftp.AnnounceNextGet(i + 1 < files.size() ? files[i + 1].first : "one.bin");
        ASSERT_TRUE(c.ftp.GetFile(files[i].first, files[i].first)) << lastDescription();
    }
    for (const auto& [name, size] : files)
        EXPECT_EQ(local_.read(name), randomBytes(size + name.size())) << name;
    // Four entries again means the pending announcement was withdrawn cleanly before the listing
    // ran.
    EXPECT_EQ(listedEntries().size(), files.size()) << lastDescription();
    EXPECT_TRUE(c.errors.empty()) << lastDescription();
    EXPECT_TRUE(c.reconnections.empty());
    EXPECT_FALSE(hasTempFiles(local_.path()));
}

// The transfers of a batch the other way, one file after the other on one
// session, an empty one among them.
TEST_P(RealServer, ABatchOfUploadsArrivesWhole)
{
    auto& c = client();
    // Uploaded one after another on the one session. No new login may occur between the uploads.
    const std::vector<std::pair<std::string, std::size_t>> files{
        {"uno.bin", 4096}, {"vacio.bin", 0}, {"grande.bin", 300 << 10}, {"mi fichero.bin", 1}};
    for (const auto& [name, size] : files) {
        local_.write(name, randomBytes(size + name.size()));
        ASSERT_TRUE(c.ftp.PutFile(name, name)) << lastDescription();
    }
    for (const auto& [name, size] : files)
        EXPECT_TRUE(remote_.read(name) == randomBytes(size + name.size())) << name;
    EXPECT_EQ(listedEntries().size(), files.size()) << lastDescription();
    EXPECT_TRUE(c.errors.empty()) << lastDescription();
    EXPECT_TRUE(c.reconnections.empty());
}

// A file sent over a longer one of the same name, either way: no side keeps
// a tail of the file it replaced. The remote one is the server user's own,
// as the files a user replaces are.
TEST_P(RealServer, AFileSentOverALongerOneReplacesItWhole)
{
    auto& c = client();
    local_.write("long.bin", randomBytes(300000));
    // First the long file goes up, then a 1000-byte file under the same name. The server's copy
    // must equal the short bytes exactly, with no tail left over.
    ASSERT_TRUE(c.ftp.PutFile("long.bin", "over.bin")) << lastDescription();
    local_.write("short.bin", randomBytes(1000));
    ASSERT_TRUE(c.ftp.PutFile("short.bin", "over.bin")) << lastDescription();
    EXPECT_TRUE(remote_.read("over.bin") == randomBytes(1000));

    remote_.write("short-remote.bin", randomBytes(2000));
    // The download replaces a 300000-byte local file with the 2000-byte remote one.
    ASSERT_TRUE(c.ftp.GetFile("long.bin", "short-remote.bin")) << lastDescription();
    EXPECT_TRUE(local_.read("long.bin") == randomBytes(2000));
    // The same replacement in text type. The five-line notes are overwritten by one line, on the
    // server and then locally.
    c.ftp.BinaryTransfer = false;
    local_.write("notes.txt", "una\nlarga\nlista\nde\nlineas\n");
    ASSERT_TRUE(c.ftp.PutFile("notes.txt", "notes.txt")) << lastDescription();
    local_.write("notes.txt", "corta\n");
    ASSERT_TRUE(c.ftp.PutFile("notes.txt", "notes.txt")) << lastDescription();
    EXPECT_EQ(remote_.read("notes.txt"), "corta\n");
    ASSERT_TRUE(c.ftp.GetFile("short.bin", "notes.txt")) << lastDescription();
    EXPECT_EQ(local_.read("short.bin"), "corta\n");
    EXPECT_TRUE(c.errors.empty()) << lastDescription();
    EXPECT_FALSE(hasTempFiles(local_.path()));
}

// An upload over a file goes to a temporary name beside it and replaces it
// by a rename once the server has it whole; the file keeps the mode its
// listing showed, and no temporary file stays, in either type.
TEST_P(RealServer, AnUploadOverAFileReplacesItByARenameKeepingItsMode)
{
    using std::filesystem::perms;
    auto& c = client();
    const auto kept = remote_.path() / "kept.bin";
    local_.write("v1.bin", randomBytes(5000));
    ASSERT_TRUE(c.ftp.PutFile("v1.bin", "kept.bin")) << lastDescription();
    // The mode is set on the server's file directly, so the session can learn it only from the
    // listing taken in each pass.
    std::filesystem::permissions(kept, perms(0750));
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        ASSERT_EQ(listedEntries().size(), 1u) << "the listing tells the session the mode";
        // The text pass uses only 't' characters: with no line ends, the stored bytes must equal
        // the sent ones exactly.
        const std::string bytes = binary ? randomBytes(300000) : std::string(200000, 't');
        local_.write("v2.bin", bytes);
        c.ftp.BinaryTransfer = binary;
        ASSERT_TRUE(c.ftp.PutFile("v2.bin", "kept.bin")) << lastDescription();
        EXPECT_TRUE(remote_.read("kept.bin") == bytes);
        EXPECT_EQ(std::filesystem::status(kept).permissions() & perms::mask, perms(0750));
        EXPECT_EQ(namesIn(remote_.path()), std::set<std::string>{"kept.bin"});
    }
    const std::string trace = dialogue();
    // The trace must show the upload to a dotted temporary name, the kept mode applied to it, and
    // the rename onto "kept.bin".
    EXPECT_NE(trace.find("STOR .kept.bin.quindo-part-"), std::string::npos) << trace;
    EXPECT_NE(trace.find("SITE CHMOD 750 .kept.bin.quindo-part-"), std::string::npos);
    EXPECT_NE(trace.find("RNFR .kept.bin.quindo-part-"), std::string::npos);
    EXPECT_NE(trace.find("RNTO kept.bin"), std::string::npos);
    EXPECT_TRUE(c.errors.empty()) << lastDescription();
}

// Counts the entries in /proc/self/fd. The iterator's own descriptor is included in every count
// alike, so comparisons between counts still hold.
int openDescriptors()
{
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// Scans /proc/self/status for the "VmRSS:" key and returns the number after it, in KiB. It returns
// 0 if the key is missing.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        // Skips the rest of a line that is not VmRSS, up to 1024 characters.
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

TEST_P(RealServer, TwoHundredTransfersAndListingsLeaveDescriptorsAndMemoryFlat)
{
    auto& c = client();
    remote_.write("down.bin", randomBytes(256 << 10));
    local_.write("up.bin", randomBytes(256 << 10));
    const auto round = [&] {
        ASSERT_TRUE(c.ftp.GetFile("down.bin", "down.bin")) << lastDescription();
        ASSERT_TRUE(c.ftp.PutFile("up.bin", "up.bin")) << lastDescription();
        // Exactly two entries means no temporary file is left after a round.
        ASSERT_EQ(listedEntries().size(), 2u);
    };
    // Ten warm-up rounds come before the baseline, so that one-time allocations and descriptors
    // are not counted as growth.
    for (int i = 0; i < 10; ++i)
        round();
    const int descriptors = openDescriptors();
    const long resident = residentKiB();
    // An ASSERT inside the lambda returns only from the lambda, so `HasFatalFailure` is what stops
    // the loop at the first failed round.
    for (int i = 0; i < 200 && !HasFatalFailure(); ++i)
        round();
    // A replaced file is released by a short-lived thread, which may hold one
    // descriptor at either count: give the last one a moment, and compare.
    for (int wait = 0; wait < 500 && openDescriptors() > descriptors; ++wait)
        std::this_thread::sleep_for(10ms);
    EXPECT_LE(openDescriptors(), descriptors);
#if defined(__SANITIZE_ADDRESS__)
    (void)resident;  // the sanitizer's quarantine holds freed memory on purpose
#else
    // Growth under 2 MiB over 200 rounds is taken as flat.
    EXPECT_LT(residentKiB() - resident, 2048) << "resident memory grew";
#endif
    EXPECT_TRUE(c.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServer, ::testing::ValuesIn(allServers()), serverName);

}  // namespace
}  // namespace quindo::testing
