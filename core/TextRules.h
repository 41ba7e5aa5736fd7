#pragma once

// Text rules shared by the login dialog, the settings file and the listing classifier, so that
// a port typed in the dialog and a port read back from the file give the same number.

#include <string>
#include <string_view>

namespace quindo {

// A space or a tab, and an ASCII digit: never the locale's classes, which would
// read a server's listing or a settings file differently by the user's language.
constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text without its leading and trailing spaces (character 32 only; tabs and other blanks stay).
std::string Trim(std::string_view text);

// The decimal number at the start of the text, 0 when the text does not start with one.
// Spaces and tabs are ignored wherever they stand before the number ends, as the old BASIC Val
// did: " 2 1" gives 21, "- 3" gives -3, "1 2 . 5x" gives 12.5. One sign ('+' or '-') and one
// '.' with a fractional part are taken; no exponent ("21e3" gives 21) and no thousands
// separator. "21x" gives 21; "abc", "", "-" and "." give 0. A number too large for a double
// gives infinity of its sign.
double NumericValue(std::string_view text);

// The plain decimal text of a value: no blanks, no exponent, '.' before a fractional part,
// the shortest digits that read back to the same value ("21", "-3", "2.5"); negative zero is "0"
// and infinity "inf".
std::string PlainDecimal(double value);

// The value as the settings file writes it: a sign position (a space, or '-' for a negative
// value) before the plain decimal text and one space after it (" 21 ", "-3 ").
std::string SettingsNumber(double value);

}  // namespace quindo
