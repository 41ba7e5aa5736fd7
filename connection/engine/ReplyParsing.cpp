/*
 * Pulls the port, path, size, time or feature lines out of FTP reply texts, each being the reply's
 * lines joined by '\n' with the three-digit code first. The single-line readers look only at the
 * first line past its "ddd " prefix, while the FEAT readers walk the lines after the first.
 * readNumber bounds the digit count so no value can overflow, and every reader returns nothing for
 * a shape it does not expect.
 */
#include "connection/engine/ReplyParsing.h"

#include <cctype>

namespace quindo::engine {

namespace {

// Reads a decimal number of at most maxDigits digits at pos; advances pos.
std::optional<std::int64_t> readNumber(std::string_view text, std::size_t& pos, int maxDigits)
{
    std::int64_t value = 0;
    int digits = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // With at most 18 digits the value stays below 10^18, within int64. pos is not restored
        // when the limit is passed.
        if (++digits > maxDigits)
            return std::nullopt;
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

std::string_view firstLineAfterCode(std::string_view text)
{
    text = text.substr(0, text.find('\n'));
    // Skips the code and the character after it, as in "213 ". A line of four characters or fewer
    // has no text.
    return text.size() > 4 ? text.substr(4) : std::string_view{};
}

}  // namespace

std::optional<std::uint16_t> parseEpsvPort(std::string_view text)
{
    // Every '(' is tried in turn, so an earlier parenthesis in the text does not hide the real
    // one.
    auto open = text.find('(');
    while (open != std::string_view::npos) {
        std::size_t pos = open + 1;
        if (pos + 3 < text.size()) {
            const char d = text[pos];
            // The delimiter is any printable non-digit written three times, as in "(|||6446|)".
            // After the port, the same delimiter and then ')' must follow.
            if (d >= 33 && d <= 126 && !std::isdigit(static_cast<unsigned char>(d)) && text[pos + 1] == d
                && text[pos + 2] == d) {
                pos += 3;
                const auto port = readNumber(text, pos, 5);
                if (port && *port >= 1 && *port <= 65535 && pos + 1 < text.size() && text[pos] == d
                    && text[pos + 1] == ')') {
                    return static_cast<std::uint16_t>(*port);
                }
            }
        }
        open = text.find('(', open + 1);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> parsePasvPort(std::string_view text)
{
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (!std::isdigit(static_cast<unsigned char>(text[start])))
            continue;
        // A try starts only at the first digit of a number, so "1234,..." is never read as
        // "234,...".
        if (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1])))
            continue;
        std::size_t pos = start;
        std::int64_t numbers[6];
        int count = 0;
        while (count < 6) {
            const auto n = readNumber(text, pos, 3);
            // More than three digits or a value above 255 ends this try; the outer loop goes on at
            // the next number.
            if (!n || *n > 255)
                break;
            numbers[count++] = *n;
            if (count < 6) {
                if (pos >= text.size() || text[pos] != ',')
                    break;
                ++pos;
            }
        }
        if (count == 6) {
            // Example: p1 21 and p2 40 give 21*256+40 = 5416, and the largest, 255*256+255, is
            // 65535. A port of 0 ends the whole search with nothing.
            const auto port = numbers[4] * 256 + numbers[5];
            if (port == 0)
                return std::nullopt;
            return static_cast<std::uint16_t>(port);
        }
    }
    return std::nullopt;
}

std::optional<std::string> parsePwdPath(std::string_view text)
{
    const auto line = firstLineAfterCode(text);
    auto pos = line.find('"');
    if (pos == std::string_view::npos)
        return std::nullopt;
    std::string path;
    // Inside the quotes a doubled '"' stands for one quote, and the first single '"' closes the
    // path. A first line with no closing quote gives nothing.
    for (++pos; pos < line.size(); ++pos) {
        if (line[pos] == '"') {
            if (pos + 1 < line.size() && line[pos + 1] == '"') {
                path += '"';
                ++pos;
            } else {
                return path;
            }
        } else {
            path += line[pos];
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> parseSizeReply(std::string_view text)
{
    const auto line = firstLineAfterCode(text);
    std::size_t pos = 0;
    const auto size = readNumber(line, pos, 18);
    // The number must fill the rest of the line: "213 12345" passes, but "213 12345 bytes" does
    // not.
    if (!size || pos != line.size())
        return std::nullopt;
    return size;
}

std::optional<std::string> parseMdtmReply(std::string_view text)
{
    const auto line = firstLineAfterCode(text);
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto dot = line.find('.');
    const auto whole = line.substr(0, dot);
    // Fourteen digits must come before any '.', and a '.' needs at least one digit after it and
    // nothing else. The text is returned as written, fraction included.
    if (whole.size() != 14 || !digits(whole) || (dot != std::string_view::npos && !digits(line.substr(dot + 1))))
        return std::nullopt;
    return std::string(line);
}

std::optional<std::int64_t> parseSizeIn150(std::string_view text)
{
    const auto line = firstLineAfterCode(text);
    // The last '(' of the first line is used, so a parenthesis in the file name before it does not
    // count. For "(12345 bytes)." the size is 12345.
    auto open = line.rfind('(');
    if (open == std::string_view::npos)
        return std::nullopt;
    std::size_t pos = open + 1;
    const auto size = readNumber(line, pos, 18);
    if (!size || line.substr(pos, 7) != " bytes)")
        return std::nullopt;
    return size;
}

namespace {

bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Letters are compared without case, so "utf8" matches "UTF8".
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Calls visit with each feature line of a FEAT reply, without its blanks around.
template <typename Visit>
bool anyFeatureLine(std::string_view text, Visit visit)
{
    // The opening line is skipped. Every later line, the closing "211 End" included, is trimmed of
    // leading spaces and trailing spaces and '\r', then visited until one matches.
    std::size_t start = text.find('\n');
    while (start != std::string_view::npos) {
        const auto end = text.find('\n', start + 1);
        auto line = text.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.remove_suffix(1);
        if (visit(line))
            return true;
        start = end;
    }
    return false;
}

}  // namespace

bool featOffersUtf8(std::string_view text)
{
    return anyFeatureLine(text, [](std::string_view line) { return sameLetters(line, "UTF8"); });
}

bool featListsCommand(std::string_view text, std::string_view command)
{
    // Only the word before the first space is compared, so "AUTH TLS" counts for AUTH, and a line
    // with no space is compared whole.
    return anyFeatureLine(
        text, [command](std::string_view line) { return sameLetters(line.substr(0, line.find(' ')), command); });
}

}  // namespace quindo::engine
