#include "connection/engine/ListedEntries.h"

#include <charconv>

#include "core/ListingClassifier.h"
#include "core/TextRules.h"

namespace quindo::engine {

namespace {

// The field-th blank-separated field (from 0), or empty.
std::string_view field(std::string_view line, int field)
{
    std::size_t pos = 0;
    for (int i = 0;; ++i) {
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && !IsBlank(line[pos]) && line[pos] != '\r' && line[pos] != '\n')
            ++pos;
        if (i == field || start == pos)
            return line.substr(start, pos - start);
    }
}

std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

}  // namespace

// "-rw-r--r--   1 ftp   ftp    100 Sep 10 12:00 name": the fifth field.
// "09-10-97  12:01PM   980 name": the third field.
std::optional<std::int64_t> listedSize(std::string_view line)
{
    if (line.empty())
        return std::nullopt;
    if (line[0] == '-')
        return number(field(line, 4));
    if (IsDigit(line[0]))
        return number(field(line, 2));
    return std::nullopt;
}

void ListedEntries::startListing()
{
    collecting_ = {};
    collectingOn_ = true;
    firstLine_ = true;
}

void ListedEntries::addLine(std::string_view line)
{
    if (!collectingOn_)
        return;
    const ListingEntry entry = ClassifyListingLine(line, firstLine_);
    firstLine_ = false;
    if (entry.outcome == ListingOutcome::File) {
        if (const auto size = listedSize(line))
            collecting_.sizes[entry.name] = *size;
    } else if (entry.outcome == ListingOutcome::Directory && line[0] == 'd') {
        collecting_.directories.insert(entry.name);
    }
}

void ListedEntries::finishListing(bool complete)
{
    if (collectingOn_ && complete)
        current_ = std::move(collecting_);
    collecting_ = {};
    collectingOn_ = false;
}

void ListedEntries::clear()
{
    current_ = {};
    collecting_ = {};
    collectingOn_ = false;
}

std::optional<std::int64_t> ListedEntries::sizeOf(const std::string& name) const
{
    const auto found = current_.sizes.find(name);
    if (found == current_.sizes.end())
        return std::nullopt;
    return found->second;
}

bool ListedEntries::isDirectory(const std::string& name) const
{
    return current_.directories.count(name) != 0;
}

void ListedEntries::forget(const std::string& name)
{
    current_.sizes.erase(name);
    current_.directories.erase(name);
}

}  // namespace quindo::engine
