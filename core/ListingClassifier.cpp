#include "core/ListingClassifier.h"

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

// Where the name of a Unix long-listing line starts, or npos when the line has another shape.
std::size_t UnixNameStart(std::string_view line)
{
    Fields fields(line);
    if (!IsUnixPermissions(fields.next()))
        return std::string_view::npos;
    for (int taken = 1, wanted = 8; taken < wanted; ++taken) {
        const std::string_view field = fields.next();
        if (field.empty())
            return std::string_view::npos;
        if (taken == 4 && field.back() == ',')
            ++wanted;  // a device's "major," then its minor
    }
    // ls puts exactly one blank before the name; any further blank belongs to the name.
    if (fields.pos() >= line.size())
        return std::string_view::npos;
    return fields.pos() + 1;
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

// Where the name of a DOS listing line starts, or npos when the line has another shape.
std::size_t DosNameStart(std::string_view line)
{
    Fields fields(line);
    if (!IsDosDate(fields.next()) || !IsDosTime(fields.next()))
        return std::string_view::npos;
    const std::string_view third = fields.next();
    const bool isDirOrSize =
        (third.size() == 5 && HasWordAt(third, 0, "<dir>")) || (!third.empty() && AllOf(third, IsDigit));
    if (!isDirOrSize || fields.pos() >= line.size())
        return std::string_view::npos;
    std::size_t start = fields.pos();
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    return start;
}

std::string_view LastWord(std::string_view line)
{
    std::size_t start = line.size();
    while (start > 0 && !IsBlank(line[start - 1]))
        --start;
    return line.substr(start);
}

std::string_view ExtractName(std::string_view line)
{
    if (IsBlank(line[0]))
        return LastWord(line);  // both shapes start at the line's first character
    if (std::size_t start = UnixNameStart(line); start != std::string_view::npos) {
        std::string_view name = line.substr(start);
        if (line[0] == 'l') {
            constexpr std::string_view arrow = " -> ";
            const auto at = name.find(arrow);
            if (at != std::string_view::npos)
                name.remove_prefix(at + arrow.size());
        }
        return name;
    }
    if (std::size_t start = DosNameStart(line); start != std::string_view::npos)
        return line.substr(start);
    return LastWord(line);
}

}  // namespace

ListingEntry ClassifyListingLine(std::string_view record, bool isFirstRecord)
{
    std::size_t length = 0;
    while (length < record.size() && record[length] != '\r' && record[length] != '\n')
        ++length;
    const std::string_view line = record.substr(0, length);

    if (AllOf(line, IsBlank))
        return {};
    if (isFirstRecord && HasWordAt(line, 0, "total "))
        return {};

    const std::string_view name = ExtractName(line);
    if (name == "." || name == "..")
        return {};

    const bool isDirectory = line[0] == 'd' || ContainsDirMark(line) || AnyOf(name, IsSlash);
    return {isDirectory ? ListingOutcome::Directory : ListingOutcome::File, std::string(name)};
}

}  // namespace quindo
