#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace quindo {

// Texts stored back to back in blocks that never move, each found again by
// the place Append gave it. One growing string copied all it held at each
// doubling and touched twice the pages it kept: filling a pane list with a
// listing of 100,000 names spent a fifth of its time there. Clear keeps the
// blocks, so storing as much again allocates nothing.
//
// A store that outgrows kHugeAfterBytes is taking in a long listing: its
// further blocks are 2 MiB huge pages. Each 4 KiB page first written costs
// a page fault, and on a virtual machine a fault costs 6 to 12 µs: the 1,900
// faults of a 100,000-name listing's stores were a tenth of its time in the
// window. A short list keeps small pages, and at most one huge page a store
// is left partly unused.
template <typename Char>
class BlockStore {
public:
    // Places count characters in units of kBlock, each unit within one block.
    // A text never straddles two blocks; one longer than the room left gets
    // a block of its own, as many units long as it needs.
    static constexpr std::size_t kBlock = std::size_t{1} << 15;
    static constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
    static constexpr std::size_t kHugeAfterBytes = std::size_t{256} << 10;

    std::size_t Append(std::basic_string_view<Char> text)
    {
        if (text.empty())
            return 0;
        if (m_used + text.size() > m_capacity)
            StartBlock(text.size());
        std::copy(text.begin(), text.end(), m_current + m_used);
        const std::size_t place = m_start + m_used;
        m_used += text.size();
        return place;
    }

    std::basic_string_view<Char> View(std::size_t place, std::size_t size) const
    {
        if (size == 0)
            return {};
        return {m_units[place / kBlock] + place % kBlock, size};
    }

    void Clear()
    {
        m_units.clear();
        m_next = 0;
        m_current = nullptr;
        m_start = 0;
        m_used = 0;
        m_capacity = 0;
    }

private:
    struct Free {
        void operator()(Char* data) const { std::free(data); }
    };
    struct Block {
        std::unique_ptr<Char[], Free> data;
        std::size_t size = 0;
    };

    static std::size_t RoundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

    static Block Allocate(std::size_t size, bool huge)
    {
        const std::size_t bytes = size * sizeof(Char);
        void* data = std::aligned_alloc(huge ? kHugePageBytes : alignof(std::max_align_t), bytes);
        if (data == nullptr)
            throw std::bad_alloc();
        // Only advice: without transparent huge pages the block keeps small ones.
        if (huge)
            madvise(data, bytes, MADV_HUGEPAGE);
        return Block{std::unique_ptr<Char[], Free>(static_cast<Char*>(data)), size};
    }

    // Makes the next block, at least size characters, the one Append fills.
    void StartBlock(std::size_t size)
    {
        const bool huge = m_units.size() * kBlock * sizeof(Char) >= kHugeAfterBytes;
        const std::size_t needed = RoundUp(size, huge ? kHugePageBytes / sizeof(Char) : kBlock);
        if (m_blocks.size() <= m_next)
            m_blocks.resize(m_next + 1);
        Block& block = m_blocks[m_next++];
        if (block.size < needed)
            block = Allocate(needed, huge);
        m_current = block.data.get();
        m_start = m_units.size() * kBlock;
        m_used = 0;
        m_capacity = block.size;
        for (std::size_t unit = 0; unit < block.size / kBlock; ++unit)
            m_units.push_back(m_current + unit * kBlock);
    }

    std::vector<Block> m_blocks;
    // The block each kBlock of places lies in, at that unit's first character.
    std::vector<Char*> m_units;
    // The block after the one Append fills.
    std::size_t m_next = 0;
    Char* m_current = nullptr;
    std::size_t m_start = 0;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};

}  // namespace quindo
