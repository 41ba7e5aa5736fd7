#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/engine/ListedEntryStore.h"

namespace quindo::engine {

// What the last complete listing of the working directory said about its
// entries: the size of each plain file and which names are real directories.
// A listing is a snapshot, so a size from it is only a hint: the caller
// confirms it with the server whenever what arrives disagrees. The session
// owns it on the worker: each line goes in as the worker reads it off the
// data connection, before the batch is handed to the calling thread, read
// ahead or not; the whole is kept only once the listing has ended well, and
// is dropped when the directory changes.
// Memory is bounded (ListedEntryStore): the entries past its limit are not
// known, as if they had not been listed.
class ListedEntries {
public:
    explicit ListedEntries(std::size_t maxBytes = ListedEntryStore::DefaultMaxBytes)
        : maxBytes_(maxBytes), current_(maxBytes), collecting_(maxBytes)
    { }

    // A listing of the working directory starts (others are not collected).
    void startListing();
    void addLine(std::string_view line);
    // Keeps what was collected when the listing came through whole.
    void finishListing(bool complete);
    void clear();

    std::optional<std::int64_t> sizeOf(const std::string& name) const;
    // The permission bits a Unix listing showed for a plain file.
    std::optional<std::uint16_t> modeOf(const std::string& name) const;
    // Listed left-overs of uploads of target that never finished (PartialUploadName).
    std::vector<std::string> partialUploadsOf(const std::string& target) const;
    // Listed as a directory itself ('d' of a Unix long listing), not a link to one.
    bool isDirectory(const std::string& name) const;
    // The name was changed on the server (stored, deleted): its old size no longer holds.
    void forget(const std::string& name);

private:
    std::size_t maxBytes_;
    ListedEntryStore current_;
    ListedEntryStore collecting_;
    // The names shaped as an upload's temporary file, apart: an upload looks
    // for its own without a walk through every name.
    std::vector<std::string> partials_;
    std::vector<std::string> collectingPartials_;
    bool collectingOn_ = false;
    bool firstLine_ = true;
};

}  // namespace quindo::engine
