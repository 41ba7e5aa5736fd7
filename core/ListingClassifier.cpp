#include "core/ListingClassifier.h"

#include <charconv>
#include <cstring>

#include "core/TextRules.h"

namespace quindo {

namespace {

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text at position pos starts with lowerWord, compared without regard to case.
bool HasWordAt(std::string_view text, std::size_t pos, std::string_view lowerWord)
{
    if (text.size() - pos < lowerWord.size())
        return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i)
        if (Lower(text[pos + i]) != lowerWord[i])
            return false;
    return true;
}

bool ContainsDirMark(std::string_view line)
{
    for (std::size_t pos = line.find('<'); pos != std::string_view::npos; pos = line.find('<', pos + 1))
        if (HasWordAt(line, pos, "<dir>"))
            return true;
    return false;
}

// Hand loops rather than find_first_of and friends, which call memchr once per character.
template <typename Predicate>
bool AllOf(std::string_view text, Predicate predicate)
{
    for (const char c : text)
        if (!predicate(c))
            return false;
    return true;
}

template <typename Predicate>
bool AnyOf(std::string_view text, Predicate predicate)
{
    return !AllOf(text, [&](char c) { return !predicate(c); });
}

bool IsPermission(char c)
{
    return c == '-' || c == 'r' || c == 'w' || c == 'x' || c == 's' || c == 'S' || c == 't' || c == 'T' || c == 'l'
        || c == 'L';
}
bool IsDateSeparator(char c)
{
    return c == '-' || c == '/' || c == '.';
}
bool IsSlash(char c)
{
    return c == '/' || c == '\\';
}

// Walks the blank-separated fields of a line.
class Fields {
public:
    explicit Fields(std::string_view line) : line_(line) { }

    // The next field, empty at the end of the line; pos() is then just past it.
    std::string_view next()
    {
        while (pos_ < line_.size() && IsBlank(line_[pos_]))
            ++pos_;
        const std::size_t start = pos_;
        while (pos_ < line_.size() && !IsBlank(line_[pos_]))
            ++pos_;
        return line_.substr(start, pos_ - start);
    }
    std::size_t pos() const { return pos_; }

private:
    std::string_view line_;
    std::size_t pos_ = 0;
};

bool IsUnixPermissions(std::string_view field)
{
    if (field.size() != 10 && field.size() != 11)
        return false;
    const char type = field[0];
    if (type != '-' && type != 'd' && type != 'l' && type != 'b' && type != 'c' && type != 'p' && type != 's')
        return false;
    if (!AllOf(field.substr(1, 9), IsPermission))
        return false;
    return field.size() == 10 || field[10] == '+' || field[10] == '@' || field[10] == '.';
}

// Where a line's name starts (npos when the line has not the shape) and its size column.
struct Shape {
    std::size_t nameStart = std::string_view::npos;
    std::string_view sizeField;
    std::string_view permissions;  // a Unix line's first field
};

Shape UnixShape(std::string_view line)
{
    Fields fields(line);
    const std::string_view permissions = fields.next();
    if (!IsUnixPermissions(permissions))
        return {};
    std::string_view sizeField;
    for (int taken = 1, wanted = 8; taken < wanted; ++taken) {
        const std::string_view field = fields.next();
        if (field.empty())
            return {};
        if (taken == 4)
            sizeField = field;
        if (taken == 4 && field.back() == ',')
            ++wanted;  // a device's "major," then its minor
    }
    // ls puts exactly one blank before the name; any further blank belongs to the name.
    if (fields.pos() >= line.size())
        return {};
    return {fields.pos() + 1, line[0] == '-' ? sizeField : std::string_view(), permissions};
}

bool IsDosDate(std::string_view field)
{
    const auto isDateChar = [](char c) { return IsDigit(c) || IsDateSeparator(c); };
    return !field.empty() && IsDigit(field[0]) && AllOf(field, isDateChar) && AnyOf(field, IsDateSeparator);
}

bool IsDosTime(std::string_view field)
{
    const auto isColon = [](char c) { return c == ':'; };
    const auto isTimeChar = [](char c) { return IsDigit(c) || c == ':'; };
    const std::size_t suffix = field.size() > 2 ? field.size() - 2 : 0;
    if (suffix > 0 && (HasWordAt(field, suffix, "am") || HasWordAt(field, suffix, "pm")))
        field.remove_suffix(2);
    return !field.empty() && IsDigit(field[0]) && AllOf(field, isTimeChar) && AnyOf(field, isColon);
}

Shape DosShape(std::string_view line)
{
    Fields fields(line);
    if (!IsDosDate(fields.next()) || !IsDosTime(fields.next()))
        return {};
    const std::string_view third = fields.next();
    const bool isDir = third.size() == 5 && HasWordAt(third, 0, "<dir>");
    const bool isSize = !third.empty() && AllOf(third, IsDigit);
    if (!(isDir || isSize) || fields.pos() >= line.size())
        return {};
    std::size_t start = fields.pos();
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    return {start, isSize ? third : std::string_view(), {}};
}

std::string_view LastWord(std::string_view line)
{
    std::size_t start = line.size();
    while (start > 0 && !IsBlank(line[start - 1]))
        --start;
    return line.substr(start);
}

struct Extracted {
    std::string_view name;
    std::string_view sizeField;
    std::string_view permissions;
};

Extracted ExtractName(std::string_view line)
{
    if (IsBlank(line[0]))
        return {LastWord(line), {}, {}};  // both shapes start at the line's first character
    if (const Shape unix = UnixShape(line); unix.nameStart != std::string_view::npos) {
        std::string_view name = line.substr(unix.nameStart);
        if (line[0] == 'l') {
            constexpr std::string_view arrow = " -> ";
            const auto at = name.find(arrow);
            if (at != std::string_view::npos)
                name.remove_prefix(at + arrow.size());
        }
        return {name, unix.sizeField, unix.permissions};
    }
    if (const Shape dos = DosShape(line); dos.nameStart != std::string_view::npos)
        return {line.substr(dos.nameStart), dos.sizeField, {}};
    return {LastWord(line), {}, {}};
}

// ls's nine permission characters as a mode: 's' and 't' are the set-id
// and sticky bits over an 'x', 'S', 'T' and 'l' (mandatory locking) the same bits without it.
std::optional<std::uint16_t> ModeValue(std::string_view permissions)
{
    if (permissions.size() < 10)
        return std::nullopt;
    std::uint16_t mode = 0;
    static constexpr std::uint16_t Special[3] = {04000, 02000, 01000};
    for (int who = 0; who < 3; ++who) {
        const std::string_view triple = permissions.substr(1 + 3 * who, 3);
        const int shift = 6 - 3 * who;
        if (triple[0] == 'r')
            mode |= 4 << shift;
        if (triple[1] == 'w')
            mode |= 2 << shift;
        const char x = triple[2];
        if (x == 'x' || x == 's' || x == 't')
            mode |= 1 << shift;
        if (x == 's' || x == 't' || x == 'S' || x == 'T' || x == 'l' || x == 'L')
            mode |= Special[who];
    }
    return mode;
}

// Plain decimal digits only: no sign, no suffix, nothing past 63 bits.
std::optional<std::int64_t> SizeValue(std::string_view field)
{
    std::int64_t value = 0;
    if (field.empty() || !AllOf(field, IsDigit))
        return std::nullopt;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

}  // namespace

ListingLine ReadListingLine(std::string_view record, bool isFirstRecord)
{
    // Two vectorised scans: a loop testing both ends at each character was a
    // third of this function's time on a listing of 100,000 lines.
    std::size_t length = record.size();
    if (const void* lf = std::memchr(record.data(), '\n', length))
        length = static_cast<std::size_t>(static_cast<const char*>(lf) - record.data());
    if (const void* cr = std::memchr(record.data(), '\r', length))
        length = static_cast<std::size_t>(static_cast<const char*>(cr) - record.data());
    const std::string_view line = record.substr(0, length);

    if (AllOf(line, IsBlank))
        return {};
    if (isFirstRecord && HasWordAt(line, 0, "total "))
        return {};

    const Extracted extracted = ExtractName(line);
    if (extracted.name == "." || extracted.name == "..")
        return {};

    const bool isDirectory = line[0] == 'd' || ContainsDirMark(line) || AnyOf(extracted.name, IsSlash);
    if (isDirectory)
        return {ListingOutcome::Directory, extracted.name, std::nullopt, line[0] == 'd', std::nullopt};
    return {ListingOutcome::File, extracted.name, SizeValue(extracted.sizeField), false,
            line[0] == '-' ? ModeValue(extracted.permissions) : std::nullopt};
}

ListingEntry ClassifyListingLine(std::string_view record, bool isFirstRecord)
{
    const ListingLine line = ReadListingLine(record, isFirstRecord);
    return {line.outcome, std::string(line.name)};
}

}  // namespace quindo
