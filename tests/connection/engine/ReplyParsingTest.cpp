/*
 * Checks the engine's reply parsers on fixed reply texts: ports from EPSV and PASV replies, the
 * path from a PWD reply, sizes from SIZE and from a 150 reply, MDTM times, and FEAT features. Each
 * case pairs a reply with the expected result, where nullopt means the parser rejects the reply.
 * Every parser here is called directly, with no connection or server.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "connection/engine/ReplyParsing.h"

namespace quindo::testing {
namespace {

using namespace engine;

// One EPSV or PASV reply and the port it should yield, or nullopt if it must be rejected.
struct PortCase {
    const char* text;
    std::optional<std::uint16_t> port;
};

TEST(ReplyParsing, EpsvPort)
{
    // The delimiter can be any character, as long as three precede the port and one follows it
    // inside the parentheses. Ports 0 and 65536 fall outside 1..65535 and are rejected, as are a
    // missing delimiter or a missing parenthesis.
    const PortCase cases[] = {
        {"229 Entering Extended Passive Mode (|||6446|)", 6446},
        {"229 ok (!!!1!)", 1},
        {"229 (|||65535|)", 65535},
        {"229 (|||65536|)", std::nullopt},
        {"229 (|||0|)", std::nullopt},
        {"229 (|1|2|3|)", std::nullopt},
        {"229 (|||12)", std::nullopt},
        {"229 (|||12|", std::nullopt},
        {"229 no port here", std::nullopt},
        {"229 (111123|)", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseEpsvPort(c.text), c.port) << c.text;
}

TEST(ReplyParsing, PasvPortFromTheSixNumbersAnywhere)
{
    // The port is the fifth number times 256 plus the sixth: (4,1) gives 1025 and (255,255) gives
    // 65535. Parentheses are optional. Any number above 255, only five numbers, or a resulting
    // port of 0 are rejected.
    const PortCase cases[] = {
        {"227 Entering Passive Mode (127,0,0,1,4,1).", 1025},
        {"227 Entering Passive Mode 10,1,2,3,255,255", 65535},
        {"227 =192,168,0,9,0,21", 21},
        {"227 (1,2,3,4,256,1)", std::nullopt},
        {"227 (1,2,3,4,5)", std::nullopt},
        {"227 (1,2,3,4,0,0)", std::nullopt},
        {"227 (1,2,3,4,1000,1)", std::nullopt},
        {"227 no numbers", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePasvPort(c.text), c.port) << c.text;
}

TEST(ReplyParsing, PwdPathUndoesDoubledQuotes)
{
    // A doubled quote inside the quoted path stands for one quote. An empty quoted path is valid.
    // An unclosed or unquoted path is rejected, and a multi-line reply is read from its first
    // line.
    const struct {
        const char* text;
        std::optional<std::string> path;
    } cases[] = {
        {"257 \"/\" is current", "/"},
        {"257 \"/home/a b\"", "/home/a b"},
        {"257 \"/say \"\"hi\"\"\" is the directory", "/say \"hi\""},
        {"257 \"\"", ""},
        {"257 \"/no/end", std::nullopt},
        {"257 /unquoted", std::nullopt},
        {"257-\"/first\" line\n257 end", "/first"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsePwdPath(c.text), c.path) << c.text;
}

TEST(ReplyParsing, Sizes)
{
    EXPECT_EQ(parseSizeReply("213 1073741824"), 1073741824);
    EXPECT_EQ(parseSizeReply("213 0"), 0);
    // Anything but digits after "213 ", or no digits at all, is rejected.
    EXPECT_EQ(parseSizeReply("213 12x"), std::nullopt);
    EXPECT_EQ(parseSizeReply("213 "), std::nullopt);
    EXPECT_EQ(parseSizeIn150("150 Opening BINARY mode data connection for big.bin (1073741824 bytes)."), 1073741824);
    EXPECT_EQ(parseSizeIn150("150 File status okay. About to open data connection."), std::nullopt);
    // The size comes from the "(N bytes)" group, skipping any earlier parenthesis that does not
    // hold a size.
    EXPECT_EQ(parseSizeIn150("150 Opening (a) for (12 bytes)"), 12);
}

TEST(ReplyParsing, ModificationTimes)
{
    EXPECT_EQ(parseMdtmReply("213 20261214035400"), "20261214035400");
    EXPECT_EQ(parseMdtmReply("213 20261214035400.123"), "20261214035400.123");
    // A time needs exactly 14 digits, optionally followed by a fraction with at least one digit.
    // Trailing text, another reply code or a bare code are all rejected.
    EXPECT_EQ(parseMdtmReply("213 2026121403540"), std::nullopt);
    EXPECT_EQ(parseMdtmReply("213 20261214035400."), std::nullopt);
    EXPECT_EQ(parseMdtmReply("213 20261214035400 extra"), std::nullopt);
    EXPECT_EQ(parseMdtmReply("550 /pub/x: No such file"), std::nullopt);
    EXPECT_EQ(parseMdtmReply("213"), std::nullopt);
}

TEST(ReplyParsing, FeatOffersUtf8)
{
    EXPECT_TRUE(featOffersUtf8("211-Features:\n EPSV\n UTF8\n211 End"));
    // The UTF8 feature is matched case-insensitively with surrounding spaces ignored, but only as
    // a whole word, so "UTF8X" does not count.
    EXPECT_TRUE(featOffersUtf8("211-Features:\n utf8 \n211 End"));
    EXPECT_FALSE(featOffersUtf8("211-Features:\n UTF8X\n MLST size*;\n211 End"));
    EXPECT_FALSE(featOffersUtf8("211 no features"));
}

TEST(ReplyParsing, FeatListsCommand)
{
    // A command counts when it is the first word of a feature line, case-insensitively, with CRLF
    // or LF. "AUTHX" and text on the closing 211 line do not count.
    EXPECT_TRUE(featListsCommand("211-Features:\r\n AUTH TLS\r\n PBSZ\r\n211 End", "AUTH"));
    EXPECT_TRUE(featListsCommand("211-Features:\n auth TLS;TLS-C;SSL;TLS-P;\n211 End", "AUTH"));
    EXPECT_TRUE(featListsCommand("211-Features:\n EPSV\n PBSZ\n211 End", "PBSZ"));
    EXPECT_FALSE(featListsCommand("211-Features:\n EPSV\n UTF8\n AUTHX\n211 End", "AUTH"));
    EXPECT_FALSE(featListsCommand("211 AUTH TLS is not a feature line", "AUTH"));
}

}  // namespace
}  // namespace quindo::testing
