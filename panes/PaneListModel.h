#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quindo {

// The names of a pane list in order without regard to case. Each name's
// bytes (as the file system or the server gave them) and its case-folded
// text, the key the list is ordered by, are kept back to back in two stores,
// so a name costs no allocation of its own and the rows that sorting and
// merging move are four numbers each. The text shown is decoded when asked for.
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
    // name stay where they are; on equal keys the older name stays first.
    std::vector<int> MergePending();

private:
    struct Entry {
        std::uint32_t raw;
        std::uint32_t rawSize;
        std::uint32_t key;
        std::uint32_t keySize;
    };

    std::string_view RawOf(const Entry& entry) const;
    std::u16string_view KeyOf(const Entry& entry) const;
    const Entry& At(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    std::string m_rawBytes;
    std::u16string m_keys;
    std::vector<Entry> m_rows;
    std::vector<Entry> m_pending;
};

}  // namespace quindo
