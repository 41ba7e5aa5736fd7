#include "connection/engine/ListedEntries.h"

#include "core/ListingClassifier.h"

namespace quindo::engine {

void ListedEntries::startListing()
{
    collecting_ = ListedEntryStore(maxBytes_);
    collectingOn_ = true;
    firstLine_ = true;
}

void ListedEntries::addLine(std::string_view line)
{
    if (!collectingOn_)
        return;
    const ListingLine entry = ReadListingLine(line, firstLine_);
    firstLine_ = false;
    if (entry.outcome == ListingOutcome::File && entry.size) {
        collecting_.addFile(entry.name, *entry.size);
    } else if (entry.outcome == ListingOutcome::Directory && entry.directoryItself) {
        collecting_.addDirectory(entry.name);
    }
}

void ListedEntries::finishListing(bool complete)
{
    if (collectingOn_ && complete) {
        current_ = std::move(collecting_);
        current_.seal();
    }
    collecting_ = ListedEntryStore(maxBytes_);
    collectingOn_ = false;
}

void ListedEntries::clear()
{
    current_ = ListedEntryStore(maxBytes_);
    collecting_ = ListedEntryStore(maxBytes_);
    collectingOn_ = false;
}

std::optional<std::int64_t> ListedEntries::sizeOf(const std::string& name) const
{
    return current_.sizeOf(name);
}

bool ListedEntries::isDirectory(const std::string& name) const
{
    return current_.isDirectory(name);
}

void ListedEntries::forget(const std::string& name)
{
    current_.forget(name);
}

}  // namespace quindo::engine
