// The file of servers reached with TLS and certificates the user accepted.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "connection/api/KnownServersNotice.h"
#include "connection/engine/KnownServers.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

// 32 pairs of "A1" joined by colons give 95 characters, the form the file accepts for a
// certificate. The damaged-line test rejects both "AB:CD" and lowercase text.
const std::string FingerprintA = [] {
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += (i ? ":" : "") + std::string("A1");
    return text;
}();
// FingerprintB differs from FingerprintA, so a test can tell when a stored certificate was
// replaced.
const std::string FingerprintB = [] {
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += (i ? ":" : "") + std::string("0F");
    return text;
}();

// known is built before some tests write the file, and it still finds lines written afterwards.
// Lookups therefore go to the file as it is at the time of the call.
class KnownServersFile : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = (dir.path() / "FtpQuindo.known").string();
    engine::KnownServers known{path};
};

TEST_F(KnownServersFile, RemembersTlsAndCertificatesPerHostAndPort)
{
    EXPECT_FALSE(known.find("ftp.example", 21));
    ASSERT_TRUE(known.rememberTls("ftp.example", 21)) << known.problem();
    // An IPv6 host such as "::1" is a valid host field.
    ASSERT_TRUE(known.rememberCertificate("::1", 2121, FingerprintA)) << known.problem();

    // A second object on the same path shows that the entries reached the disk, not only the first
    // object.
    engine::KnownServers again(path);
    const auto plain = again.find("ftp.example", 21);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->usedTls);
    // Remembering TLS alone leaves the certificate field empty.
    EXPECT_EQ(plain->certificate, "");
    // The key is host and port together.
    EXPECT_FALSE(again.find("ftp.example", 2121)) << "another port is another server";
    ASSERT_TRUE(again.find("::1", 2121));
    EXPECT_EQ(again.find("::1", 2121)->certificate, FingerprintA);
    EXPECT_TRUE(again.problem().empty());
}

// A server that drops commands sent together is remembered whether or not it
// was reached with TLS; what is remembered later about it keeps the mark.
TEST_F(KnownServersFile, RemembersAServerThatTakesOneCommandAtATime)
{
    // The existing lines use CRLF and include a comment. Both are kept byte for byte, and the new
    // line is appended with a bare \n.
    const std::string others = "# c\r\nother\t21\ttls\t" + FingerprintA + "\r\n";
    dir.write("FtpQuindo.known", others);
    ASSERT_TRUE(known.rememberOneAtATime("plain.example", 21)) << known.problem();
    auto entry = engine::KnownServers(path).find("plain.example", 21);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->usedTls) << "a mark alone says nothing of TLS";
    EXPECT_TRUE(entry->oneAtATime);
    // Fields are host, port, tls or clear, fingerprint, and an optional mark. A marked server that
    // was never reached with TLS is written "clear" with an empty fingerprint.
    EXPECT_EQ(dir.read("FtpQuindo.known"), others + "plain.example\t21\tclear\t\tone-at-a-time\n");

    // The later writes change the same line in place: tls and the certificate are set, and the
    // one-at-a-time mark stays.
    ASSERT_TRUE(known.rememberTls("plain.example", 21)) << known.problem();
    ASSERT_TRUE(known.rememberCertificate("plain.example", 21, FingerprintB)) << known.problem();
    entry = engine::KnownServers(path).find("plain.example", 21);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->usedTls);
    EXPECT_EQ(entry->certificate, FingerprintB);
    EXPECT_TRUE(entry->oneAtATime);
    EXPECT_EQ(dir.read("FtpQuindo.known"), others + "plain.example\t21\ttls\t" + FingerprintB + "\tone-at-a-time\n");
    // The mark belongs only to the line that was given it; other lines have none.
    EXPECT_FALSE(known.find("other", 21)->oneAtATime);
    EXPECT_TRUE(known.problem().empty()) << known.problem();
}

TEST_F(KnownServersFile, BeginsWithASpanishCommentAndReadsFilesWithTheEarlierEnglishOne)
{
    // The file starts with the older English header line. It must still be read as a comment, not
    // as a damaged line.
    dir.write("FtpQuindo.known",
              "# FTP Quindo: servers reached with TLS and certificates accepted by the user\n"
              "old.example\t21\ttls\t"
                  + FingerprintA + "\n");
    const auto old = known.find("old.example", 21);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->certificate, FingerprintA);
    EXPECT_TRUE(known.problem().empty()) << known.problem();

    ASSERT_TRUE(known.rememberTls("new.example", 21)) << known.problem();
    const std::string text = dir.read("FtpQuindo.known");
    // After any rewrite, the first line is the current header, up to its first '\n'.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "# FTP Quindo: servidores con los que se ha usado cifrado (TLS) y certificados aceptados");
    // The old header is replaced, not kept beside the new one.
    EXPECT_EQ(text.find("servers reached"), std::string::npos) << "the rewrite replaces the English line";
    engine::KnownServers again(path);
    EXPECT_TRUE(again.find("old.example", 21));
    EXPECT_TRUE(again.find("new.example", 21));
}

TEST_F(KnownServersFile, IsOwnerOnlyAndReplacedWholeWithNoTemporaryLeft)
{
    ASSERT_TRUE(known.rememberCertificate("host", 21, FingerprintA));
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // The file is readable and writable by its owner alone.
    EXPECT_EQ(before.st_mode & 0777, 0600u);

    ASSERT_TRUE(known.rememberCertificate("host", 21, FingerprintB));
    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    // A changed inode shows that a new file took the old one's name. The old file was not written
    // over in place.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old one, never rewritten in place";
    EXPECT_EQ(known.find("host", 21)->certificate, FingerprintB);
    // No temporary file is left in the folder.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"FtpQuindo.known"});
}

TEST_F(KnownServersFile, AFailedWriteLeavesThePreviousFile)
{
    ASSERT_TRUE(known.rememberCertificate("host", 21, FingerprintA));
    const std::string before = dir.read("FtpQuindo.known");
    // The loop variable hides the member named path, so the member is reached as this->path. Both
    // folder and file are handed to the ordinary user before the folder is made read-only.
    for (const auto& path : {dir.path(), std::filesystem::path(this->path)})
        ASSERT_TRUE(giveToOrdinaryUser(path.string()));
    ::chmod(dir.path().c_str(), 0500);
    // As the ordinary user: root writes into a read-only directory.
    const std::string answer = asOrdinaryUser([&] {
        // This runs as the ordinary user, and the outcome comes back as a string. With the folder
        // at 0500, the new file cannot be created there.
        engine::KnownServers mine(path);
        const bool written = mine.rememberCertificate("host", 21, FingerprintB);
        return std::string(written ? "written" : "refused") + (mine.problem().empty() ? "" : " with a problem");
    });
    ::chmod(dir.path().c_str(), 0700);
    // The write is refused and a problem is reported. The earlier content is left exactly as it
    // was.
    EXPECT_EQ(answer, "refused with a problem");
    EXPECT_EQ(dir.read("FtpQuindo.known"), before);
}

// Like ssh with its own files: a file, or its folder, that another user owns
// or can write may hold an impostor's certificate that user planted. Its
// certificates are ignored, its servers reached with TLS still count, and it
// is not rewritten. As the ordinary user; root's files are another user's.
const std::string Distrusted = "tls only, not stored, not stored, tls kept";

// Each row sets up owners and modes for the folder and the file. A part not given to the ordinary
// user stays with the user that made it.
struct PlantedCase {
    const char* name;
    mode_t folderMode;
    bool folderOfTheUser;
    mode_t fileMode;
    bool fileOfTheUser;
    // The planted file is reached through a link the user owns. The check must judge the folder
    // the link leads to, not the link itself.
    bool throughALink;  // the file's path reaches the folder through the user's own link
    // The expected value is the comma-separated account built inside the ordinary user's lambda.
    std::string expected;
};

// Failure messages print only the case's name.
void PrintTo(const PlantedCase& row, std::ostream* out)
{
    *out << row.name;
}

class PlantedKnownFile : public ::testing::TestWithParam<PlantedCase> { };

TEST_P(PlantedKnownFile, GivesNoCertificateButKeepsItsTlsLines)
{
    const PlantedCase& row = GetParam();
    // Rows where a part belongs to another user need root to set that up, so they are skipped
    // without it.
    if ((!row.folderOfTheUser || !row.fileOfTheUser) && !canBecomeOrdinaryUser())
        GTEST_SKIP() << "only root can make files of another user";
    TempDir dir("quindo-planted");
    // 0755 lets the ordinary user pass through the outer folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const auto folder = dir.path() / "folder";
    std::filesystem::create_directory(folder);
    // One line carries a certificate and the other carries TLS only. This shows which part of a
    // distrusted file is still used.
    const std::string text = "good\t21\ttls\t" + FingerprintA + "\nplain\t21\ttls\t\n";
    const auto file = dir.write("folder/FtpQuindo.known", text);
    ASSERT_EQ(::chmod(file.c_str(), row.fileMode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
    if (row.fileOfTheUser) {
        ASSERT_TRUE(giveToOrdinaryUser(file.string()));
    }
    if (row.folderOfTheUser) {
        ASSERT_TRUE(giveToOrdinaryUser(folder.string()));
    }
    auto reached = file;
    if (row.throughALink) {
        std::filesystem::create_directory_symlink(folder, dir.path() / "link");
        ASSERT_TRUE(giveToOrdinaryUser((dir.path() / "link").string()));
        reached = dir.path() / "link" / "FtpQuindo.known";
    }

    // The notice is captured before any write. The expected strings never contain "(told again)",
    // so after a refused store the first object's problem() is empty. A fresh object reports a
    // problem again, since no " untold" appears.
    const std::string answer = asOrdinaryUser([&] {
        engine::KnownServers known(reached.string());
        const auto good = known.find("good", 21);
        std::string seen = !good ? "none" : good->certificate == FingerprintA ? "certificate" : "tls only";
        const std::string why = known.problem();
        seen += known.rememberCertificate("good", 21, FingerprintB) ? ", stored" : ", not stored";
        seen += known.problem().empty() ? "" : " (told again)";
        engine::KnownServers fresh(reached.string());
        seen += fresh.rememberTls("new", 21) ? ", stored" : ", not stored";
        seen += fresh.problem().empty() ? " untold" : "";
        const auto plain = fresh.find("plain", 21);
        seen += plain && plain->usedTls ? ", tls kept" : ", tls lost";
        return seen + "; " + why;
    });
    // Only the text before ';' is compared. The notice after it depends on the path.
    EXPECT_EQ(answer.substr(0, answer.find(';')), row.expected);
    // The +2 skips the "; " between the account and the notice.
    const std::string why = answer.substr(answer.find(';') + 2);
    // When the certificate is withheld, the notice names the path as given, link included, and
    // ends with the shared closing text.
    if (row.expected.starts_with("tls only")) {
        EXPECT_NE(why.find(reached.string()), std::string::npos) << why;
        EXPECT_TRUE(why.ends_with(kKnownServersNotTrustedEnd)) << why;
    }
    if (row.expected == Distrusted) {
        EXPECT_EQ(dir.read("folder/FtpQuindo.known"), text) << "never rewritten";
    }
    // No temporary file is left beside the planted one, in any case.
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"FtpQuindo.known"});
}

// Only a 0600 file in a 0700 folder, both owned by the user, is trusted. A 0644 file of another
// user is refused, and so is a sticky 1777 folder of another user.
INSTANTIATE_TEST_SUITE_P(
    Files, PlantedKnownFile,
    ::testing::Values(PlantedCase{"own_file_in_own_folder", 0700, true, 0600, true, false,
                                  "certificate, stored, stored untold, tls kept"},
                      PlantedCase{"file_0666", 0700, true, 0666, true, false, Distrusted},
                      PlantedCase{"file_0644_of_another_user", 0700, true, 0644, false, false, Distrusted},
                      PlantedCase{"folder_0777", 0777, true, 0600, true, false, Distrusted},
                      PlantedCase{"folder_0755_of_another_user", 0755, false, 0644, true, false, Distrusted},
                      PlantedCase{"shared_folder_1777_of_another_user", 01777, false, 0644, true, false, Distrusted},
                      PlantedCase{"link_to_a_folder_0777_of_another_user", 0777, false, 0644, true, true, Distrusted}),
    [](const auto& info) { return info.param.name; });

TEST_F(KnownServersFile, DamagedLinesAreIgnoredWithANoticeAndTheRestKept)
{
    // Seven lines are damaged: an empty port, a port above 65535, a short print, 95 'a' characters
    // without colons, an unknown mark, "clear" without a mark, and bytes including a NUL (12
    // characters, so the NUL is counted).
    const std::string lines[] = {
        "good\t21\ttls\t" + FingerprintA,
        "no-port\t\ttls\t",
        "big-port\t70000\ttls\t",
        "short-print\t21\ttls\tAB:CD",
        "lower\t21\ttls\t" + std::string(FingerprintA.size(), 'a'),
        "extra\t21\ttls\t\tfield",
        "notls\t21\tclear\t",
        std::string("\0\xff\xfe garbage", 12),
    };
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    dir.write("FtpQuindo.known", text);

    const auto good = known.find("good", 21);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->certificate, FingerprintA);
    // The notice gives the count of damaged lines.
    EXPECT_NE(known.problem().find("7 damaged"), std::string::npos) << known.problem();
    for (const char* host : {"no-port", "big-port", "short-print", "lower", "extra", "notls"}) {
        EXPECT_FALSE(known.find(host, 21)) << host;
    }
    ASSERT_TRUE(known.rememberTls("new", 21));
    engine::KnownServers again(path);
    EXPECT_TRUE(again.find("good", 21));
    EXPECT_TRUE(again.find("new", 21));
    // The damaged lines stay byte for byte, and the new line is appended after them.
    EXPECT_EQ(dir.read("FtpQuindo.known"), text + "new\t21\ttls\t\n") << "the damaged lines are kept byte for byte";
}

TEST_F(KnownServersFile, BinaryJunkOrAHugeFileNeverCrashes)
{
    // 3 << 20 is 3,145,728 tabs on one line with no end. This gives both a damaged-looking line
    // and an overlong one.
    std::string junk(3 << 20, '\t');
    dir.write("FtpQuindo.known", junk);
    EXPECT_FALSE(known.find("host", 21));
    EXPECT_FALSE(known.problem().empty());
    // The path is replaced by a directory. Lookups then find nothing, and writes are refused.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(known.find("host", 21));
    EXPECT_FALSE(known.rememberTls("host", 21));
}

// Lines as written on this system, on Windows or on an old Mac, a last line
// without its end, and a file far larger than the program ever writes.
struct LineEndCase {
    const char* name;
    std::string text;
};

// The file holds a comment, then others filler lines with FingerprintB, then good (port 21,
// FingerprintA) and other (port 990, no certificate). Each filler is about 120 bytes, so 20000 of
// them exceed a mebibyte. Many short lines are accepted, unlike the single 3 MiB line.
std::string entries(const std::string& end, int others = 0)
{
    std::string text = "# comment" + end;
    for (int i = 0; i < others; ++i)
        text += "host" + std::to_string(i) + ".example\t21\ttls\t" + FingerprintB + end;
    return text + "good\t21\ttls\t" + FingerprintA + end + "other\t990\ttls\t" + end;
}

class KnownServersLineEnds : public ::testing::TestWithParam<LineEndCase> { };

TEST_P(KnownServersLineEnds, AreReadWhateverTheyAre)
{
    TempDir dir;
    const std::string path = dir.write("FtpQuindo.known", GetParam().text).string();
    engine::KnownServers known(path);
    const auto good = known.find("good", 21);
    ASSERT_TRUE(good) << known.problem();
    EXPECT_EQ(good->certificate, FingerprintA);
    // inDoubt() stays false both before and after the lookups for a found server and a missing
    // one.
    EXPECT_FALSE(known.inDoubt());
    EXPECT_TRUE(known.problem().empty()) << known.problem();
    const auto other = known.find("other", 990);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->certificate, "");
    EXPECT_FALSE(known.find("absent", 21));
    EXPECT_FALSE(known.inDoubt());
}

// The no_last_line_end case cuts the final "\r\n", so the last line ends with the file.
INSTANTIATE_TEST_SUITE_P(
    Files, KnownServersLineEnds,
    ::testing::Values(LineEndCase{"lf", entries("\n")}, LineEndCase{"cr_lf", entries("\r\n")},
                      LineEndCase{"cr", entries("\r")},
                      LineEndCase{"no_last_line_end", entries("\r\n").substr(0, entries("\r\n").size() - 2)},
                      LineEndCase{"mixed", "good\t21\ttls\t" + FingerprintA + "\r\nother\t990\ttls\t\n"},
                      LineEndCase{"over_a_mebibyte", entries("\r\n", 20000)}),
    [](const auto& info) { return info.param.name; });

// A line that cannot be read leaves doubt about a server not found, unless
// it plainly names another server; a file that cannot be read at all always does.
struct DoubtCase {
    const char* name;
    // Empty text means no file at all.
    std::string text;  // "<dir>" and "<fifo>" put a directory or a FIFO there
    bool found;
    bool doubt;
    bool notice;
};

class KnownServersDoubt : public ::testing::TestWithParam<DoubtCase> { };

TEST_P(KnownServersDoubt, IsOnlyWhereALineMayBeThisServers)
{
    const auto& row = GetParam();
    TempDir dir;
    const auto path = dir.path() / "FtpQuindo.known";
    if (row.text == "<dir>") {
        std::filesystem::create_directory(path);
    } else if (row.text == "<fifo>") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else if (!row.text.empty()) {
        dir.write("FtpQuindo.known", row.text);
    }
    engine::KnownServers known(path.string());
    EXPECT_EQ(known.find("good", 21).has_value(), row.found);
    EXPECT_EQ(known.inDoubt(), row.doubt);
    EXPECT_EQ(known.problem().empty(), !row.notice) << known.problem();
}

// A damaged line raises doubt only when it could be this server's. Damaged "other" raises none,
// while unreadable junk does. Finding good clears the doubt but not the notice. "clear" with no
// mark and an unknown mark are both damaged.
INSTANTIATE_TEST_SUITE_P(
    Files, KnownServersDoubt,
    ::testing::Values(DoubtCase{"no_file", "", false, false, false},
                      DoubtCase{"other_servers_only", "other\t21\ttls\t\r\n", false, false, false},
                      DoubtCase{"damaged_line_of_another_server", "other\t21\ttls\tAB:CD\r\n", false, false, true},
                      DoubtCase{"damaged_line_of_this_server", "good\t21\ttls\tAB:CD\r\n", false, true, true},
                      DoubtCase{"junk_line", "other\t21\ttls\t\n\x01junk\xff\n", false, true, true},
                      DoubtCase{"overlong_line", std::string(3 << 20, '\t'), false, true, true},
                      DoubtCase{"junk_beside_this_server", "good\t21\ttls\t\njunk\n", true, false, true},
                      DoubtCase{"a_directory", "<dir>", false, true, true},
                      DoubtCase{"a_fifo", "<fifo>", false, true, true},
                      DoubtCase{"marked_line_of_this_server", "good\t21\tclear\t\tone-at-a-time\n", true, false, false},
                      DoubtCase{"unknown_mark", "good\t21\ttls\t\tsomething\n", false, true, true},
                      DoubtCase{"clear_line_without_mark", "good\t21\tclear\t\n", false, true, true}),
    [](const auto& info) { return info.param.name; });

// A rewrite changes only this server's line: every other byte stays, line
// ends, comments and damaged lines included.
struct RewriteCase {
    const char* name;
    std::string before;
    std::string after;
};

class KnownServersRewrite : public ::testing::TestWithParam<RewriteCase> { };

TEST_P(KnownServersRewrite, KeepsEveryOtherByte)
{
    const auto& row = GetParam();
    TempDir dir;
    const std::string path = dir.write("FtpQuindo.known", row.before).string();
    engine::KnownServers known(path);
    ASSERT_TRUE(known.rememberCertificate("good", 21, FingerprintB)) << known.problem();
    // The file is compared with == and only its first 300 bytes are printed, so a multi-megabyte
    // case does not flood the failure output.
    EXPECT_TRUE(dir.read("FtpQuindo.known") == row.after) << dir.read("FtpQuindo.known").substr(0, 300);
    EXPECT_EQ(known.find("good", 21)->certificate, FingerprintB);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"FtpQuindo.known"});
}

// The written line always ends with \n, whatever the surrounding lines use.
const std::string NewLine = "good\t21\ttls\t" + FingerprintB + "\n";
// The 8 bytes include a NUL, so the explicit length is needed. Then come 5000 'x' characters.
const std::string Junk = std::string("\x01junk\xff\0\t", 8) + std::string(5000, 'x');

// A last line without an end first gets a \n. Only the first of two duplicate lines is replaced. A
// damaged line of this server is kept, and a new line is appended after it.
INSTANTIATE_TEST_SUITE_P(
    Files, KnownServersRewrite,
    ::testing::Values(
        RewriteCase{"added_to_cr_lf", "# c\r\nother\t21\ttls\t\r\n", "# c\r\nother\t21\ttls\t\r\n" + NewLine},
        RewriteCase{"added_after_a_last_line_without_end", "other\t21\ttls\t", "other\t21\ttls\t\n" + NewLine},
        RewriteCase{"replaced_in_place", "a\t1\ttls\t\r\ngood\t21\ttls\t\r\n" + Junk + "\r\nz\t2\ttls\t",
                    "a\t1\ttls\t\r\n" + NewLine + Junk + "\r\nz\t2\ttls\t"},
        RewriteCase{"first_of_duplicates_replaced", "good\t21\ttls\t\ngood\t21\ttls\t" + FingerprintA + "\nx\n",
                    NewLine + "good\t21\ttls\t" + FingerprintA + "\nx\n"},
        RewriteCase{"damaged_line_of_this_server_kept", "good\t21\ttls\tAB:CD\r\n",
                    "good\t21\ttls\tAB:CD\r\n" + NewLine},
        RewriteCase{"mark_kept", "a\t1\tclear\t\tone-at-a-time\r\ngood\t21\tclear\t\tone-at-a-time\r\n",
                    "a\t1\tclear\t\tone-at-a-time\r\ngood\t21\ttls\t" + FingerprintB + "\tone-at-a-time\n"},
        RewriteCase{"over_a_mebibyte", entries("\r\n", 20000),
                    [] {
                        // The expected text replaces good's line, up to and including its '\n',
                        // with NewLine. So only that line's CRLF becomes LF.
                        std::string text = entries("\r\n", 20000);
                        const auto at = text.find("good\t21");
                        return text.replace(at, text.find('\n', at) + 1 - at, NewLine);
                    }()}),
    [](const auto& info) { return info.param.name; });

// A directory stands at the file's path with a file inside it. The refusal says "not rewritten",
// and neither the directory's content nor its neighbours change.
TEST(KnownServersUnreadable, AFileThatCannotBeReadIsNeverRewritten)
{
    TempDir dir;
    const auto path = dir.path() / "FtpQuindo.known";
    std::filesystem::create_directory(path);
    dir.write("FtpQuindo.known/inside", "kept");
    engine::KnownServers known(path.string());
    EXPECT_FALSE(known.rememberTls("host", 21));
    EXPECT_NE(known.problem().find("not rewritten"), std::string::npos) << known.problem();
    EXPECT_FALSE(known.rememberCertificate("host", 21, FingerprintA));
    EXPECT_EQ(dir.read("FtpQuindo.known/inside"), "kept");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"FtpQuindo.known"});
}

// With no path, remembering succeeds but stores nothing, so nothing is found.
TEST(KnownServersNowhere, AnEmptyPathRemembersNothingAndNeverFails)
{
    engine::KnownServers known;
    EXPECT_TRUE(known.rememberTls("host", 21));
    EXPECT_FALSE(known.find("host", 21));
}

}  // namespace
}  // namespace quindo::testing
