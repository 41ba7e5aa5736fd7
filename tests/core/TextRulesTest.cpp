/*
 * Table tests pin down the text rules: each row pairs an input with its exact expected output, and
 * every loop prints the input in quotes so that a failing row names itself. Trim and NumericValue
 * are checked alone, PlainDecimal and SettingsNumber side by side on the same values, and a round
 * trip ties PlainDecimal back to NumericValue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/TextRules.h"

namespace quindo::testing {
namespace {

struct TrimRow {
    std::string text;
    std::string trimmed;
};

TEST(TextRulesTest, TrimRemovesOnlyOuterSpaces)
{
    // Only the space character counts for trimming: tabs, CR and LF stay, even when spaces sit
    // around them, and multibyte UTF-8 between spaces is kept unchanged.
    const TrimRow rows[] = {
        {"", ""},
        {"   ", ""},
        {"servidor", "servidor"},
        {"  servidor  ", "servidor"},
        {" a b ", "a b"},
        {"\tservidor\t", "\tservidor\t"},  // tabs are not spaces
        {" \t x \t ", "\t x \t"},
        {"\r\nx\r\n", "\r\nx\r\n"},
        {"  \xC3\xB1  ", "\xC3\xB1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Trim(row.text), row.trimmed) << '"' << row.text << '"';
}

struct NumberRow {
    std::string text;
    double value;
};

TEST(TextRulesTest, NumericValueTakesTheNumberAtTheStart)
{
    // Spaces and tabs are skipped anywhere, even between the sign and the digits, so "1 2 . 5x"
    // reads as 12.5. Reading stops at the first other character, and a text with no digit before
    // that point gives 0.
    const NumberRow rows[] = {
        {"21", 21},
        {"21x", 21},
        {"21abc", 21},
        {"abc", 0},
        {"", 0},
        {"   ", 0},
        {"x21", 0},
        {"0", 0},
        {" 21 ", 21},
        {" 2 1", 21},  // blanks between digits are ignored
        {"\t2\t1\t", 21},
        {"1 2 . 5x", 12.5},
        {"-3 ", -3},
        {"- 3", -3},
        {"+7", 7},
        {"-", 0},
        {"+", 0},
        {".", 0},
        {"-.", 0},
        {"-0", 0},
        {"2.5", 2.5},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"2.5.3", 2.5},
        {"21e3", 21},  // no exponent
        {"1,5", 1},    // the decimal separator is '.'
        {"--3", 0},
        {"+-3", 0},
        {"3-4", 3},
        {"\r21", 0},  // only spaces and tabs are blanks
        {"0021", 21},
        {"65535", 65535},
        {"99999999999999999999", 1e20},
        {"0.1", 0.1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NumericValue(row.text), row.value) << '"' << row.text << '"';
}

TEST(TextRulesTest, NumericValueNeverGivesNegativeZero)
{
    EXPECT_FALSE(std::signbit(NumericValue("-0")));
    EXPECT_FALSE(std::signbit(NumericValue("-0.000")));
}

TEST(TextRulesTest, NumericValueBeyondDoubleRange)
{
    // 400 digits lie beyond the double range: the whole number overflows to infinity, and 400
    // zeros after the point underflow to 0, which must not keep its minus sign.
    const std::string huge(400, '9');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(NumericValue(huge), std::numeric_limits<double>::infinity());
    EXPECT_EQ(NumericValue("-" + huge), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(NumericValue(tiny), 0);
    EXPECT_FALSE(std::signbit(NumericValue("-" + tiny)));
}

struct DecimalRow {
    double value;
    std::string plain;
    std::string settings;
};

TEST(TextRulesTest, PlainAndSettingsForms)
{
    // SettingsNumber adds one trailing space and, for values that are not negative, a leading
    // space where the sign would go: 21 gives " 21 " and -3 gives "-3 ".
    const DecimalRow rows[] = {
        {21, "21", " 21 "},
        {0, "0", " 0 "},
        {-0.0, "0", " 0 "},
        {-3, "-3", "-3 "},
        {2.5, "2.5", " 2.5 "},
        {-0.5, "-0.5", "-0.5 "},
        {0.1, "0.1", " 0.1 "},
        {65535, "65535", " 65535 "},
        {1e20, "100000000000000000000", " 100000000000000000000 "},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PlainDecimal(row.value), row.plain) << row.value;
        EXPECT_EQ(SettingsNumber(row.value), row.settings) << row.value;
    }
}

TEST(TextRulesTest, PlainDecimalReadsBackToTheSameValue)
{
    // The list reaches the smallest subnormal and the largest double, so PlainDecimal must print
    // enough digits for each value to read back exactly.
    for (const double value : {21.0, 0.1, 1.0 / 3, -2.75, 123456.789, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(NumericValue(PlainDecimal(value)), value) << value;
}

}  // namespace
}  // namespace quindo::testing
