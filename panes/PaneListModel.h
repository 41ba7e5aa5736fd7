#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractListModel>

#include "panes/BlockStore.h"

namespace quindo {

// The names of a pane list in alphabetical order as a Spanish reader expects,
// without regard to case; names that differ in case at most are ordered by
// their bytes, so the order does not depend on the order of adding. Each
// name's bytes (as the file system or the server gave them) and its sort key
// are kept back to back in two stores, so a name costs no allocation of its
// own and the rows that sorting and merging move are four numbers each. The
// text shown is decoded when asked for.
class PaneListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    QString Text(int row) const;
    std::string Raw(int row) const;

    void Clear();
    // Held back until the next merge.
    void Append(std::string_view raw);
    bool HasPending() const { return !m_pending.empty(); }
    // Sorts the names appended since the last merge and merges them into the
    // rows, returning each old row's new position. Rows before the first new
    // name stay where they are.
    std::vector<int> MergePending();

    // Where a name lies in a store. The stores pass 4 GiB with a large enough
    // listing, so places take 40 bits; 24 are left for a length, where a name
    // is at most 255 bytes on disk and 32,767 from a listing. A row is then
    // 16 bytes: a merge moves a million of them, and a listing of a million
    // names grew its rows to 64 MiB while copying them.
    struct Span {
        std::uint64_t offset : 40;
        std::uint64_t size : 24;
    };
    static constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << 40) - 1;
    static constexpr std::uint64_t kMaxSize = (std::uint64_t{1} << 24) - 1;
    // Throws std::length_error past those bounds, as a string past its max_size().
    static Span SpanOf(std::size_t offset, std::size_t size);

private:
    struct Entry {
        Span raw;
        Span key;
    };

    std::string_view RawOf(const Entry& entry) const;
    std::u16string_view KeyOf(const Entry& entry) const;
    bool Before(const Entry& a, const Entry& b) const;
    const Entry& At(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    BlockStore<char> m_rawBytes;
    BlockStore<char16_t> m_keys;
    // The key of the name being appended, before it is stored.
    std::u16string m_key;
    std::vector<Entry> m_rows;
    std::vector<Entry> m_pending;
};

}  // namespace quindo
