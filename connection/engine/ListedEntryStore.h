#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quindo::engine {

// The names of one listing with what each is, in bounded memory: the names
// back to back in one buffer, 16 bytes of record and 8 of index for each.
// Once an entry would take the store past its byte limit, it and every later
// one are dropped; what was kept stays. Names are found only once seal() has
// ended the listing, through an index built at the first lookup: building it
// at the end of a listing of 100,000 names held the pane for 24 ms of cache
// misses, and a directory is often listed without any of its sizes being
// asked for. A name listed twice counts as its later line says.
class ListedEntryStore {
public:
    // A million names of a long listing would otherwise cost a hundred MiB;
    // this holds some 100,000 names of ordinary length.
    static constexpr std::size_t DefaultMaxBytes = 5 * 1024 * 1024;

    explicit ListedEntryStore(std::size_t maxBytes = DefaultMaxBytes) : maxBytes_(maxBytes) { }

    // False when the entry was dropped for want of room (or a name past 64 KiB).
    // mode: the permission bits the listing showed, if any.
    bool addFile(std::string_view name, std::int64_t size, std::optional<std::uint16_t> mode = std::nullopt);
    bool addDirectory(std::string_view name);
    void seal();

    std::optional<std::int64_t> sizeOf(std::string_view name) const;
    // A listed plain file's permission bits, when the listing showed them.
    std::optional<std::uint16_t> modeOf(std::string_view name) const;
    bool isDirectory(std::string_view name) const;
    void forget(std::string_view name);

    std::size_t bytesUsed() const { return names_.size() + records_.size() * (sizeof(Record) + IndexBytes); }
    bool full() const { return full_; }

private:
    static constexpr std::int64_t Directory = -1;
    static constexpr std::int64_t Forgotten = -2;
    static constexpr std::size_t IndexBytes = 2 * sizeof(std::uint32_t);
    static constexpr std::uint16_t ModeKnown = 0x8000;

    struct Record {
        std::uint32_t offset;
        std::uint16_t length;
        std::uint16_t mode;  // ModeKnown | the permission bits, or 0
        std::int64_t value;  // a file's size, or Directory, or Forgotten
    };

    bool add(std::string_view name, std::int64_t value, std::uint16_t mode);
    std::string_view nameOf(const Record& record) const;
    // Where name sits or would go in the index.
    std::size_t slotOf(std::string_view name) const;
    // The index, built on first use after seal(); empty before.
    const std::vector<std::uint32_t>& index() const;
    const Record* find(std::string_view name) const;

    std::size_t maxBytes_;
    bool full_ = false;
    bool sealed_ = false;
    std::string names_;
    std::vector<Record> records_;
    // Record number + 1 for each name, 0 for a free slot; a power of two at least twice the records.
    mutable std::vector<std::uint32_t> index_;
};

}  // namespace quindo::engine
