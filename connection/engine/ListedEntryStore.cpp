/*
 * Appends each name to one string and keeps a fixed record for it: offset, length, mode bits, and
 * a size or a negative marker. Lookups go through an open-addressing hash index of record numbers.
 * The index is built on the first lookup after seal(), and any lookup before seal() finds nothing.
 * The stored entries always form a prefix of the listing, because the first refusal makes the
 * store full.
 */
#include "connection/engine/ListedEntryStore.h"

#include <functional>

namespace quindo::engine {

bool ListedEntryStore::addFile(std::string_view name, std::int64_t size, std::optional<std::uint16_t> mode)
{
    // The mode is packed as the ModeKnown flag plus the low 12 bits, so 0644 becomes 0x8000 |
    // 0644. A missing mode stays 0, which modeOf reads as unknown.
    return add(name, size, mode ? static_cast<std::uint16_t>(ModeKnown | (*mode & 07777)) : 0);
}

bool ListedEntryStore::addDirectory(std::string_view name)
{
    return add(name, Directory, 0);
}

bool ListedEntryStore::add(std::string_view name, std::int64_t value, std::uint16_t mode)
{
    if (name.size() > UINT16_MAX)
        return false;
    // Each entry costs its name plus 24 bytes of record and future index; a 10-byte name takes 34.
    // full_ is sticky, so a later, smaller entry is refused as well.
    if (full_ || bytesUsed() + name.size() + sizeof(Record) + IndexBytes > maxBytes_) {
        full_ = true;
        return false;
    }
    if (records_.empty()) {
        // Reserved whole: the pages are taken only as they are written, while
        // growth by doubling would leave each outgrown copy in the heap.
        names_.reserve(maxBytes_);
        records_.reserve(maxBytes_ / (sizeof(Record) + IndexBytes));
    }
    records_.push_back(
        {static_cast<std::uint32_t>(names_.size()), static_cast<std::uint16_t>(name.size()), mode, value});
    names_.append(name);
    return true;
}

std::string_view ListedEntryStore::nameOf(const Record& record) const
{
    return std::string_view(names_).substr(record.offset, record.length);
}

void ListedEntryStore::seal()
{
    sealed_ = true;
    index_.clear();
}

const std::vector<std::uint32_t>& ListedEntryStore::index() const
{
    if (sealed_ && index_.empty()) {
        std::size_t slots = 1;
        // The smallest power of two at least twice the records: 3 records give 8 slots. With at
        // most half the slots filled, each probe reaches a free slot. With no records, one empty
        // slot is used.
        while (slots < 2 * records_.size())
            slots *= 2;
        index_.assign(slots, 0);
        for (std::size_t i = 0; i < records_.size(); ++i)
            index_[slotOf(nameOf(records_[i]))] = static_cast<std::uint32_t>(i + 1);
    }
    return index_;
}

std::size_t ListedEntryStore::slotOf(std::string_view name) const
{
    // The mask works only because the size is a power of two; probing wraps from the last slot to
    // 0.
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(name)&mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = index_[slot];
        if (entry == 0 || nameOf(records_[entry - 1]) == name)
            return slot;
    }
}

const ListedEntryStore::Record* ListedEntryStore::find(std::string_view name) const
{
    if (index().empty())
        return nullptr;
    const std::uint32_t entry = index_[slotOf(name)];
    return entry == 0 ? nullptr : &records_[entry - 1];
}

std::optional<std::int64_t> ListedEntryStore::sizeOf(std::string_view name) const
{
    const Record* record = find(name);
    // Negative values are the Directory and Forgotten markers, not sizes.
    if (!record || record->value < 0)
        return std::nullopt;
    return record->value;
}

std::optional<std::uint16_t> ListedEntryStore::modeOf(std::string_view name) const
{
    const Record* record = find(name);
    if (!record || record->value < 0 || !(record->mode & ModeKnown))
        return std::nullopt;
    return static_cast<std::uint16_t>(record->mode & 07777);
}

bool ListedEntryStore::isDirectory(std::string_view name) const
{
    const Record* record = find(name);
    return record && record->value == Directory;
}

void ListedEntryStore::forget(std::string_view name)
{
    if (index().empty())
        return;
    // Forgetting marks the record instead of removing it, so the index stays valid; before seal()
    // nothing is found to mark.
    if (const std::uint32_t entry = index_[slotOf(name)])
        records_[entry - 1].value = Forgotten;
}

}  // namespace quindo::engine
