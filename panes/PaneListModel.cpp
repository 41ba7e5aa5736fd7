#include "panes/PaneListModel.h"

#include <algorithm>
#include <stdexcept>

#include "core/Windows1252.h"
#include "panes/PaneListSortKey.h"

namespace quindo {

namespace {

// Address space only: pages are taken as rows fill them, and a long listing
// does not copy its rows at every doubling (each copy into fresh pages, a
// page fault per 4 KiB).
constexpr std::size_t kReservedRows = std::size_t{1} << 17;

QString Shown(std::string_view raw)
{
    return QString::fromStdString(DisplayName(raw));
}

}  // namespace

int PaneListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant PaneListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return Text(index.row());
}

QString PaneListModel::Text(int row) const
{
    return Shown(RawOf(At(row)));
}

std::string PaneListModel::Raw(int row) const
{
    return std::string(RawOf(At(row)));
}

PaneListModel::Span PaneListModel::SpanOf(std::size_t offset, std::size_t size)
{
    static_assert(sizeof(std::size_t) <= sizeof(std::uint64_t));
    static_assert(sizeof(Entry) == 16);
    if (offset > kMaxOffset || size > kMaxSize)
        throw std::length_error("a pane list's name store is full");
    Span span{};
    span.offset = offset;
    span.size = size;
    return span;
}

std::string_view PaneListModel::RawOf(const Entry& entry) const
{
    return m_rawBytes.View(entry.raw.offset, entry.raw.size);
}

std::u16string_view PaneListModel::KeyOf(const Entry& entry) const
{
    return m_keys.View(entry.key.offset, entry.key.size);
}

bool PaneListModel::Before(const Entry& a, const Entry& b) const
{
    if (const int order = KeyOf(a).compare(KeyOf(b)); order != 0)
        return order < 0;
    return RawOf(a) < RawOf(b);
}

// The stores keep their blocks, so listing the same directory again allocates nothing.
void PaneListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_rawBytes.Clear();
    m_keys.Clear();
    endResetModel();
}

void PaneListModel::Append(std::string_view raw)
{
    if (m_pending.capacity() == 0)
        m_pending.reserve(kReservedRows);
    m_key.clear();
    AppendSortKey(raw, m_key);
    const Span key = SpanOf(m_keys.Append(m_key), m_key.size());
    m_pending.push_back({SpanOf(m_rawBytes.Append(raw), raw.size()), key});
}

std::vector<int> PaneListModel::MergePending()
{
    const auto before = [this](const Entry& a, const Entry& b) { return Before(a, b); };
    // Servers mostly list in order already (vsftpd sorts by bytes, which is
    // this order for most names): checking costs one comparison a name,
    // sorting 17 for 100,000 names, 10 ms.
    if (!std::is_sorted(m_pending.begin(), m_pending.end(), before))
        std::sort(m_pending.begin(), m_pending.end(), before);

    beginResetModel();
    if (m_rows.empty()) {
        // The first names of a listing become the rows as they are: copying
        // 100,000 rows into fresh memory cost 5 ms, most of it page faults.
        m_rows.swap(m_pending);
        endResetModel();
        return {};
    }
    std::size_t old = m_rows.size();
    std::vector<int> newPosition(old);
    std::size_t added = m_pending.size();
    std::size_t out = old + added;
    m_rows.resize(out);
    // From the back, so that each row moves at most once into its final place.
    while (added > 0) {
        --out;
        if (old > 0 && before(m_pending[added - 1], m_rows[old - 1])) {
            m_rows[out] = m_rows[--old];
            newPosition[old] = static_cast<int>(out);
        } else {
            m_rows[out] = m_pending[--added];
        }
    }
    for (std::size_t row = 0; row < old; ++row)
        newPosition[row] = static_cast<int>(row);
    m_pending.clear();
    endResetModel();
    return newPosition;
}

}  // namespace quindo
