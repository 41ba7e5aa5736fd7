#include "core/TextRules.h"

#include <charconv>
#include <limits>

namespace quindo {

std::string Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

double NumericValue(std::string_view text)
{
    // The number is gathered without its blanks and handed to from_chars, which rounds correctly.
    std::string number;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
    };
    const auto takeDigits = [&] {
        for (skipBlanks(); i < text.size() && IsDigit(text[i]); skipBlanks())
            number += text[i++];
    };

    skipBlanks();
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    takeDigits();
    const std::size_t integerDigits = number.size();
    if (i < text.size() && text[i] == '.') {
        number += '.';
        ++i;
        takeDigits();
    }
    if (integerDigits == 0 && number.size() <= 1)
        return 0;  // no digit at all

    double value = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when it cannot hold it: decide by the digits.
        const bool huge = number.find_first_not_of("0.") < number.find('.');
        value = huge ? std::numeric_limits<double>::infinity() : 0;
    }
    if (value == 0)
        return 0;  // never a negative zero
    return negative ? -value : value;
}

std::string PlainDecimal(double value)
{
    if (value == 0)
        return "0";
    // The longest fixed form of a double (the smallest subnormal) needs about 330 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string SettingsNumber(double value)
{
    const std::string plain = PlainDecimal(value);
    return plain.front() == '-' ? plain + ' ' : ' ' + plain + ' ';
}

}  // namespace quindo
