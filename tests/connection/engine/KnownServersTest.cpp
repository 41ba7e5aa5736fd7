// The file of servers reached with TLS and certificates the user accepted.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "connection/engine/KnownServers.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

const std::string FingerprintA = [] {
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += (i ? ":" : "") + std::string("A1");
    return text;
}();
const std::string FingerprintB = [] {
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += (i ? ":" : "") + std::string("0F");
    return text;
}();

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
    ASSERT_TRUE(known.rememberCertificate("::1", 2121, FingerprintA)) << known.problem();

    engine::KnownServers again(path);
    const auto plain = again.find("ftp.example", 21);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->usedTls);
    EXPECT_EQ(plain->certificate, "");
    EXPECT_FALSE(again.find("ftp.example", 2121)) << "another port is another server";
    ASSERT_TRUE(again.find("::1", 2121));
    EXPECT_EQ(again.find("::1", 2121)->certificate, FingerprintA);
    EXPECT_TRUE(again.problem().empty());
}

TEST_F(KnownServersFile, BeginsWithASpanishCommentAndReadsFilesWithTheEarlierEnglishOne)
{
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
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "# FTP Quindo: servidores con los que se ha usado cifrado (TLS) y certificados aceptados");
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
    EXPECT_EQ(before.st_mode & 0777, 0600u);

    ASSERT_TRUE(known.rememberCertificate("host", 21, FingerprintB));
    struct stat after { };
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old one, never rewritten in place";
    EXPECT_EQ(known.find("host", 21)->certificate, FingerprintB);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"FtpQuindo.known"});
}

TEST_F(KnownServersFile, AFailedWriteLeavesThePreviousFile)
{
    ASSERT_TRUE(known.rememberCertificate("host", 21, FingerprintA));
    const std::string before = dir.read("FtpQuindo.known");
    ::chmod(dir.path().c_str(), 0500);
    const bool written = known.rememberCertificate("host", 21, FingerprintB);
    ::chmod(dir.path().c_str(), 0700);
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only directory";
    EXPECT_FALSE(written);
    EXPECT_FALSE(known.problem().empty());
    EXPECT_EQ(dir.read("FtpQuindo.known"), before);
}

TEST_F(KnownServersFile, DamagedLinesAreIgnoredWithANoticeAndTheRestKept)
{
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
    EXPECT_NE(known.problem().find("7 damaged"), std::string::npos) << known.problem();
    for (const char* host : {"no-port", "big-port", "short-print", "lower", "extra", "notls"}) {
        EXPECT_FALSE(known.find(host, 21)) << host;
    }
    ASSERT_TRUE(known.rememberTls("new", 21));
    engine::KnownServers again(path);
    EXPECT_TRUE(again.find("good", 21));
    EXPECT_TRUE(again.find("new", 21));
    EXPECT_TRUE(again.problem().empty()) << "the rewrite drops the damaged lines";
}

TEST_F(KnownServersFile, BinaryJunkOrAHugeFileNeverCrashes)
{
    std::string junk(3 << 20, '\t');
    dir.write("FtpQuindo.known", junk);
    EXPECT_FALSE(known.find("host", 21));
    EXPECT_FALSE(known.problem().empty());
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(known.find("host", 21));
    EXPECT_FALSE(known.rememberTls("host", 21));
}

TEST(KnownServersNowhere, AnEmptyPathRemembersNothingAndNeverFails)
{
    engine::KnownServers known;
    EXPECT_TRUE(known.rememberTls("host", 21));
    EXPECT_FALSE(known.find("host", 21));
}

}  // namespace
}  // namespace quindo::testing
