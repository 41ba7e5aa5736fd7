#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/SettingsFile.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

// Beside the type, where GoogleTest's comparisons and printing find them.
namespace quindo {

// Compares all five fields, so one EXPECT_EQ checks a whole LoginFields.
bool operator==(const LoginFields& a, const LoginFields& b)
{
    return a.host == b.host && a.user == b.user && a.password == b.password && a.port == b.port
        && a.remoteDir == b.remoteDir;
}

std::ostream& operator<<(std::ostream& out, const LoginFields& f)
{
    // Prints the fields split by bars, so a failure shows which one differs, including empty
    // values and blanks at either end.
    return out << '{' << f.host << '|' << f.user << '|' << f.password << '|' << f.port << '|' << f.remoteDir << '}';
}

}  // namespace quindo

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class SettingsFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the six X's in the buffer in place, which is why the string's writable data
    // is passed; a null result stops the test before dir_ is used.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quindo-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // Removes the directory and everything a test put in it, including directories made at the
    // file's name.
    void TearDown() override { fs::remove_all(dir_); }

    std::string File() const { return (dir_ / kSettingsFileName).string(); }
    // Binary mode writes the bytes exactly, with no line-end translation, so each test controls
    // every CR and LF.
    void WriteFile(const std::string& bytes) const { std::ofstream(File(), std::ios::binary) << bytes; }
    std::string FileBytes() const
    {
        std::ifstream in(File(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

// What a newly created login dialog holds before reading.
const LoginFields Initial{"", "", "", "21", ""};

// The twelve lines a save of the example values must produce: the second line is a single blank,
// the port is written with a blank on each side, and the empty directory line still ends in CR LF.
// The title line holds one non-ASCII byte.
const std::string ExampleFile = "[FTP Quindo - Archivo Inicializaci\xF3n]\r\n"
                                " \r\n"
                                "[HOST]\r\n"
                                "servidor\r\n"
                                "[NOMBRE USUARIO]\r\n"
                                "anonymous\r\n"
                                "[PASSWORD]\r\n"
                                "invitado@quindo.es\r\n"
                                "[PUERTO]\r\n"
                                " 21 \r\n"
                                "[DIRECTORIO REMOTO INICIAL]\r\n"
                                "\r\n";

// The read starts with port 99, so the match shows that the port comes from the file.
TEST_F(SettingsFileTest, SavesTheTwelveLinesExactly)
{
    ASSERT_TRUE(SaveSettingsFile(dir_.string(), {"servidor", "anonymous", "invitado@quindo.es", "21", ""}));
    EXPECT_EQ(FileBytes(), ExampleFile);

    LoginFields read = Initial;
    read.port = "99";
    ASSERT_TRUE(ReadSettingsFile(dir_.string(), read));
    EXPECT_EQ(read, (LoginFields{"servidor", "anonymous", "invitado@quindo.es", "21", ""}));
}

// The old file is first given mode 0644; after the save it must be 0600 and be the only name in
// the directory, so no helper file is left behind.
TEST_F(SettingsFileTest, SavesOwnerOnlyAndLeavesNoTemporaryFile)
{
    WriteFile("old");
    ASSERT_EQ(::chmod(File().c_str(), 0644), 0);
    ASSERT_TRUE(SaveSettingsFile(dir_.string(), {"h", "u", "p", "21", "/"}));
    struct stat info { };
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(testing::namesIn(dir_), std::set<std::string>{kSettingsFileName});
}

// UTF-8 letters in the host, user and directory, and a password with blanks at both ends, all
// expected to survive a round trip unchanged.
const LoginFields NonAscii{"ftp.a\xC3\xB1o.es", "Jos\xC3\xA9", " clave con espacios ", "2121",
                           "/pub/Espa\xC3\xB1"
                           "a/c\xC3\xB3"
                           "digo"};

// portLine is the raw text expected on the port's value line.
struct SaveRow {
    LoginFields saved;
    LoginFields readBack;
    std::string portLine;
};

// Each row saves, checks the port line and reads back. The port is written as the number its text
// yields: "21abc" keeps its leading 21, " 2 1" loses its blanks and becomes 21, and "abc" and
// empty text become 0. "-3" is written as "-3 ", its sign taking the leading blank's place, and
// "2.5" comes back unchanged. Blanks and tabs around the host survive, and so does a three-byte
// UTF-8 directory.
TEST_F(SettingsFileTest, RoundTrip)
{
    const SaveRow rows[] = {
        {{"servidor", "anonymous", "x@y.es", "21", ""}, {"servidor", "anonymous", "x@y.es", "21", ""}, " 21 "},
        {NonAscii, NonAscii, " 2121 "},
        {{"h", "u", "p", "21abc", "\\datos"}, {"h", "u", "p", "21", "\\datos"}, " 21 "},
        {{"h", "u", "p", " 2 1", ""}, {"h", "u", "p", "21", ""}, " 21 "},
        {{"h", "u", "p", "abc", ""}, {"h", "u", "p", "0", ""}, " 0 "},
        {{"h", "u", "p", "", ""}, {"h", "u", "p", "0", ""}, " 0 "},
        {{"h", "u", "p", "-3", ""}, {"h", "u", "p", "-3", ""}, "-3 "},
        {{"h", "u", "p", "2.5", ""}, {"h", "u", "p", "2.5", ""}, " 2.5 "},
        {{"\t h \t", "", "", "21", "\xE2\x82\xAC"}, {"\t h \t", "", "", "21", "\xE2\x82\xAC"}, " 21 "},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(SaveSettingsFile(dir_.string(), row.saved)) << row.saved;
        const std::string bytes = FileBytes();
        // "[PUERTO]\r\n" is 10 bytes long, so adding 10 lands on the start of the value line after
        // it.
        const auto line10 = bytes.find("[PUERTO]\r\n") + 10;
        EXPECT_EQ(bytes.substr(line10, bytes.find("\r\n", line10) - line10), row.portLine) << row.saved;
        LoginFields read = Initial;
        ASSERT_TRUE(ReadSettingsFile(dir_.string(), read));
        EXPECT_EQ(read, row.readBack);
    }
}

// Each two-byte UTF-8 letter must be written as a single byte; searching with CR LF on both sides
// checks the whole value line.
TEST_F(SettingsFileTest, NonAsciiLettersAreOneByteEach)
{
    ASSERT_TRUE(SaveSettingsFile(dir_.string(),
                                 {"a\xC3\xB1o",
                                  "c\xC3\xB3"
                                  "digo",
                                  "p", "21", ""}));
    const std::string bytes = FileBytes();
    EXPECT_NE(bytes.find("\r\na\xF1o\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nc\xF3"
                         "digo\r\n"),
              std::string::npos);
}

// Joins times copies of text; zero or a negative count gives an empty string.
std::string Repeat(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// what labels the row in failure messages.
struct ReadRow {
    const char* what;
    std::string file;
    LoginFields expected;  // read over Initial
};

TEST_F(SettingsFileTest, ReadsByLinePosition)
{
    const ReadRow rows[] = {
        {"eight lines", "t\r\n \r\n[HOST]\r\nh\r\n[U]\r\nu\r\n[P]\r\np\r\n", {"h", "u", "p", "21", ""}},
        {"tenth line without a number",
         "1\r\n2\r\n3\r\nh\r\n5\r\nu\r\n7\r\np\r\n9\r\nabc\r\n11\r\n/d\r\n",
         {"h", "u", "p", "0", "/d"}},
        {"tenth line with text after the number",
         "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n 2 1x\r\n",
         {"4", "6", "8", "21", ""}},
        {"a tag removed shifts every value",
         "[FTP]\r\n \r\n[HOST]\r\nh\r\nu\r\n[PASSWORD]\r\np\r\n[PUERTO]\r\n 21 \r\n[DIR]\r\n/d\r\n",
         {"h", "[PASSWORD]", "[PUERTO]", "0", ""}},
        {"lines past the twelfth are dropped",
         "1\r\n2\r\n3\r\nh\r\n5\r\nu\r\n7\r\np\r\n9\r\n 21 \r\n11\r\n/d\r\n13\r\n/otro\r\n",
         {"h", "u", "p", "21", "/d"}},
        {"CR alone ends a line", "1\r2\r3\rh\r5\ru\r7\rp\r9\r 22 \r11\r/d\r", {"h", "u", "p", "22", "/d"}},
        {"LF alone ends a line", "1\n2\n3\nh\n5\nu\n7\np\n9\n 22 \n11\n/d\n", {"h", "u", "p", "22", "/d"}},
        {"LF CR is two line ends", "1\n\r3\r\nh\r\n", {"h", "", "", "21", ""}},
        {"a last line without a line end",
         "1\r\n2\r\n3\r\nh\r\n5\r\nu\r\n7\r\np\r\n9\r\n80\r\n11\r\n/d",
         {"h", "u", "p", "80", "/d"}},
        {"eleven lines keep the directory",
         "1\r\n2\r\n3\r\nh\r\n5\r\nu\r\n7\r\np\r\n9\r\n 21 \r\n11\r\n",
         {"h", "u", "p", "21", ""}},
        {"empty value lines clear their fields",
         "1\r\n2\r\n3\r\n\r\n5\r\n\r\n7\r\n\r\n9\r\n\r\n11\r\n\r\n",
         {"", "", "", "0", ""}},
        {"an empty file", "", {"", "", "", "21", ""}},
        {"Windows-1252 values",
         "1\r\n2\r\n3\r\nespa\xF1"
         "a\r\n5\r\nJos\xE9\r\n7\r\n\x80\r\n",
         {"espa\xC3\xB1"
          "a",
          "Jos\xC3\xA9", "\xE2\x82\xAC", "21", ""}},
        {"tabs and spaces stay in values", "1\r\n2\r\n3\r\n\th \r\n", {"\th ", "", "", "21", ""}},
        // The file is read 4096 bytes at a time: a CR LF across two reads is still one line end.
        {"a CR LF across two reads",
         "1\r\n2\r\n3\r\n" + std::string(4086, '\xE9') + "\r\n5\r\nu\r\n",
         {Repeat("\xC3\xA9", 4086), "u", "", "21", ""}},
    };
    // In the cross-read row, 9 header bytes plus 4086 filler bytes put the CR at offset 4095, the
    // last byte of the first 4096-byte read, and its LF at the start of the next read.
    for (const auto& row : rows) {
        WriteFile(row.file);
        LoginFields read = Initial;
        EXPECT_TRUE(ReadSettingsFile(dir_.string(), read)) << row.what;
        EXPECT_EQ(read, row.expected) << row.what;
    }
}

// At 10000 bytes the host spans three 4096-byte reads, so the pieces must be joined into one
// value.
TEST_F(SettingsFileTest, AValueLongerThanOneReadBufferIsWhole)
{
    const std::string host(10000, 'h');
    WriteFile("1\r\n2\r\n3\r\n" + host + "\r\n5\r\nu\r\n");
    LoginFields read = Initial;
    ASSERT_TRUE(ReadSettingsFile(dir_.string(), read));
    EXPECT_EQ(read, (LoginFields{host, "u", "", "21", ""}));
}

// Three failures: no file, no directory, and a directory standing at the file's name. Each returns
// false and leaves every field as it was, so a failed read never half-fills them.
TEST_F(SettingsFileTest, ReadFailuresLeaveTheFields)
{
    const LoginFields before{"h0", "u0", "p0", "2121", "/d0"};
    LoginFields read = before;
    EXPECT_FALSE(ReadSettingsFile(dir_.string(), read));  // missing file
    EXPECT_EQ(read, before);
    EXPECT_FALSE(ReadSettingsFile((dir_ / "no-such-dir").string(), read));
    EXPECT_EQ(read, before);
    fs::create_directory(File());  // opens, but cannot be read
    EXPECT_FALSE(ReadSettingsFile(dir_.string(), read));
    EXPECT_EQ(read, before);
}

// Each row holds something the file cannot store: a letter or an emoji with no single-byte form, a
// password byte that is not valid UTF-8, or a CR or LF inside a value. The save must return false,
// keep the example file's bytes and leave no other name in the directory.
TEST_F(SettingsFileTest, AValueTheFileCannotHoldLeavesTheOldFile)
{
    WriteFile(ExampleFile);
    const LoginFields rows[] = {
        {"\xE4\xB8\xAD", "u", "p", "21", ""},        // 中 in the host
        {"h", "u", "p", "21", "/\xF0\x9F\x98\x80"},  // an emoji in the directory
        {"h", "u", "\xF1", "21", ""},                // a password that is not UTF-8
        {"h", "u\r\nx", "p", "21", ""},              // a line end would shift the later lines
        {"h", "u", "p", "21", "/a\rb"},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(SaveSettingsFile(dir_.string(), row)) << row;
        EXPECT_EQ(FileBytes(), ExampleFile);
        EXPECT_EQ(testing::namesIn(dir_), std::set<std::string>{kSettingsFileName});
    }
}

// A missing directory fails outright. A directory with content at the file's name must survive the
// failed save as a directory, with its content.
TEST_F(SettingsFileTest, AFailedSaveLeavesWhatWasThere)
{
    const LoginFields fields{"h", "u", "p", "21", ""};
    EXPECT_FALSE(SaveSettingsFile((dir_ / "no-such-dir").string(), fields));

    // The name taken by a directory: renaming over it fails even for root.
    fs::create_directory(File());
    fs::path inside = fs::path(File()) / "keep";
    std::ofstream(inside) << "x";
    EXPECT_FALSE(SaveSettingsFile(dir_.string(), fields));
    EXPECT_TRUE(fs::is_directory(File()));
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_EQ(testing::namesIn(dir_), std::set<std::string>{kSettingsFileName});
}

// As the ordinary user: root may write whatever the modes say. A file the user made read-only,
// in a directory the user may write, is the user's decision; a rename over it would undo that.
TEST_F(SettingsFileTest, AReadOnlyDirectoryOrFileLeavesTheOldFile)
{
    struct Row {
        const char* name;
        mode_t directory;
        mode_t file;
    };
    // One row makes only the directory read-only (0500) and keeps the file writable; the other
    // keeps the directory writable (0700) and makes the file read-only (0444).
    const Row rows[] = {{"read-only-directory", 0500, 0600}, {"read-only-file", 0700, 0444}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(ExampleFile);
        ASSERT_EQ(::chmod(File().c_str(), row.file), 0);
        ASSERT_TRUE(giveToOrdinaryUser(File()));
        ASSERT_TRUE(giveToOrdinaryUser(dir_.string()));
        ASSERT_EQ(::chmod(dir_.c_str(), row.directory), 0);
        // asOrdinaryUser hands back a string, so the lambda reports the save's result as "yes" or
        // "no".
        const std::string saved = asOrdinaryUser([&] {
            return SaveSettingsFile(dir_.string(), {"h", "u", "p", "21", ""}) ? "yes" : "no";
        });
        // Restored right after the save, before the expectations, so a failing row still leaves a
        // writable directory for the next row and for the teardown.
        ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
        EXPECT_EQ(saved, "no");
        EXPECT_EQ(FileBytes(), ExampleFile);
        struct stat info { };
        ASSERT_EQ(::stat(File().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, row.file) << "the file keeps its mode";
        EXPECT_EQ(testing::namesIn(dir_), std::set<std::string>{kSettingsFileName});
        // The file goes back to owner-only before the next row rewrites it.
        ASSERT_EQ(::chmod(File().c_str(), 0600), 0);
    }
}

// A 0644 file that the user owns, in a directory the user may write, is replaced, and the new file
// is 0600 instead of keeping the old mode.
TEST_F(SettingsFileTest, AWritableFileOfTheUserIsReplacedOwnerOnly)
{
    WriteFile(ExampleFile);
    ASSERT_EQ(::chmod(File().c_str(), 0644), 0);
    ASSERT_TRUE(giveToOrdinaryUser(File()));
    ASSERT_TRUE(giveToOrdinaryUser(dir_.string()));
    const std::string saved = asOrdinaryUser([&] {
        return SaveSettingsFile(dir_.string(), {"h", "u", "p", "21", ""}) ? "yes" : "no";
    });
    EXPECT_EQ(saved, "yes");
    struct stat info { };
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace quindo::testing
