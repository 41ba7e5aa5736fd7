#include <gtest/gtest.h>

#include <string>

#include "core/Windows1252.h"

namespace quindo::testing {
namespace {

struct CodeRow {
    std::string bytes;  // Windows-1252
    std::string utf8;
};

// Characters that both directions must agree on, from each region of the code page.
const CodeRow Pairs[] = {
    {"", ""},
    {"FtpQuindo.ini", "FtpQuindo.ini"},
    {std::string("\0", 1), std::string("\0", 1)},
    {"Inicializaci\xF3n", "Inicializaci\xC3\xB3n"},  // ó
    {"Espa\xF1"
     "a",
     "Espa\xC3\xB1"
     "a"},  // ñ
    {"\xA0", "\xC2\xA0"},
    {"\xFF", "\xC3\xBF"},      // ÿ
    {"\x80", "\xE2\x82\xAC"},  // €
    {"\x8A", "\xC5\xA0"},      // Š
    {"\x99", "\xE2\x84\xA2"},  // ™
    {"\x9F", "\xC5\xB8"},      // Ÿ
    {"\x81", "\xC2\x81"},      // the five undefined bytes
    {"\x8D", "\xC2\x8D"},
    {"\x8F", "\xC2\x8F"},
    {"\x90", "\xC2\x90"},
    {"\x9D", "\xC2\x9D"},
};

TEST(Windows1252Test, DecodesAndEncodesEachRegion)
{
    for (const auto& row : Pairs) {
        EXPECT_EQ(DecodeWindows1252(row.bytes), row.utf8);
        EXPECT_EQ(EncodeWindows1252(row.utf8), row.bytes);
    }
}

TEST(Windows1252Test, EveryByteSurvivesDecodeAndEncode)
{
    std::string all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    const std::string utf8 = DecodeWindows1252(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(EncodeWindows1252(utf8), all);
}

TEST(Windows1252Test, EncodingRefusesWhatItCannotHold)
{
    const std::string rows[] = {
        "\xC2\x80",                  // U+0080: the byte 0x80 is the euro sign
        "\xC2\x9F",                  // U+009F
        "\xC4\x80",                  // Ā
        "\xE4\xB8\xAD",              // 中
        "\xF0\x9F\x98\x80",          // an emoji outside the basic plane
        "ok\xE2\x82\xACok\xC4\x80",  // the failure after a good character
        "\xF3",                      // a Windows-1252 byte, not UTF-8
        "\xC3",                      // a cut sequence
        "\xC3\x28",                  // a bad continuation
        "\xC0\xAF",                  // overlong '/'
        "\xE0\x80\xAF",              // overlong '/'
        "\xED\xA0\x80",              // a surrogate
        "\xF4\x90\x80\x80",          // beyond U+10FFFF
        "\xF8\x88\x80\x80\x80",      // five-byte form
        "\x80",                      // a lone continuation
    };
    for (const auto& row : rows)
        EXPECT_EQ(EncodeWindows1252(row), std::nullopt) << row;
}

struct DisplayRow {
    std::string bytes;
    std::string shown;
};

TEST(Windows1252Test, DisplayNameKeepsUtf8AndDecodesTheRest)
{
    const DisplayRow rows[] = {
        {"leeme.txt", "leeme.txt"},
        {"a\xC3\xB1o", "a\xC3\xB1o"},                  // UTF-8 año stays
        {"a\xF1o", "a\xC3\xB1o"},                      // Windows-1252 año decoded
        {"\xC3\xB1\xF1", "\xC3\x83\xC2\xB1\xC3\xB1"},  // one bad byte: the whole name decodes
        {"\x80 caf\xE9", "\xE2\x82\xAC caf\xC3\xA9"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DisplayName(row.bytes), row.shown) << row.bytes;
}

}  // namespace
}  // namespace quindo::testing
