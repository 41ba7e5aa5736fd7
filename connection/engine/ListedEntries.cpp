/*
 * Gathers one listing into collecting_ while lookups keep answering from current_. The gathered
 * entries replace current_ only when finishListing reports the listing whole, so a broken listing
 * leaves the previous answers as they were. Calls go startListing, then addLine for each line,
 * then finishListing; a line added outside that pair is ignored. Names shaped as upload left-overs
 * are kept apart, at most 64 per listing.
 */
#include "connection/engine/ListedEntries.h"

#include <algorithm>

#include "connection/engine/PartialUploadName.h"
#include "core/ListingClassifier.h"

namespace quindo::engine {

void ListedEntries::startListing()
{
    collecting_ = ListedEntryStore(maxBytes_);
    collectingPartials_.clear();
    collectingOn_ = true;
    firstLine_ = true;
}

void ListedEntries::addLine(std::string_view line)
{
    if (!collectingOn_)
        return;
    const ListingLine entry = ReadListingLine(line, firstLine_);
    firstLine_ = false;
    // A bound on the left-overs kept: a directory full of them is not this client's doing.
    constexpr std::size_t MaxPartials = 64;
    if (entry.outcome == ListingOutcome::File && looksLikePartialUpload(entry.name)
        && collectingPartials_.size() < MaxPartials)
        collectingPartials_.emplace_back(entry.name);
    // A file line with no size is not stored. A directory is stored only when listed as itself, so
    // a link to one is not.
    if (entry.outcome == ListingOutcome::File && entry.size) {
        collecting_.addFile(entry.name, *entry.size, entry.mode);
    } else if (entry.outcome == ListingOutcome::Directory && entry.directoryItself) {
        collecting_.addDirectory(entry.name);
    }
}

void ListedEntries::finishListing(bool complete)
{
    // An incomplete listing, or a finish without a start, leaves current_ and partials_ untouched.
    if (collectingOn_ && complete) {
        current_ = std::move(collecting_);
        current_.seal();
        partials_ = std::move(collectingPartials_);
    }
    // The moved-from store is replaced by a fresh one with the same byte limit, ready for the next
    // startListing.
    collecting_ = ListedEntryStore(maxBytes_);
    collectingPartials_.clear();
    collectingOn_ = false;
}

void ListedEntries::clear()
{
    current_ = ListedEntryStore(maxBytes_);
    collecting_ = ListedEntryStore(maxBytes_);
    partials_.clear();
    collectingPartials_.clear();
    collectingOn_ = false;
}

std::optional<std::int64_t> ListedEntries::sizeOf(const std::string& name) const
{
    return current_.sizeOf(name);
}

std::optional<std::uint16_t> ListedEntries::modeOf(const std::string& name) const
{
    return current_.modeOf(name);
}

std::vector<std::string> ListedEntries::partialUploadsOf(const std::string& target) const
{
    std::vector<std::string> found;
    // Left-overs come only from the working directory's listing, so a target naming another
    // directory never matches.
    if (target.find('/') != std::string::npos)
        return found;
    for (const auto& name : partials_) {
        if (isPartialUploadOf(name, target))
            found.push_back(name);
    }
    return found;
}

bool ListedEntries::isDirectory(const std::string& name) const
{
    return current_.isDirectory(name);
}

void ListedEntries::forget(const std::string& name)
{
    current_.forget(name);
    // The name is dropped from the left-overs too, for example once a left-over has been deleted.
    partials_.erase(std::remove(partials_.begin(), partials_.end(), name), partials_.end());
}

}  // namespace quindo::engine
