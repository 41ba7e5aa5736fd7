#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace quindo {

// Texts stored back to back in blocks that never move, each found again by
// the place Append gave it. One growing string copied all it held at each
// doubling and touched twice the pages it kept: filling a pane list with a
// listing of 100,000 names spent a fifth of its time there. Clear keeps the
// blocks, so storing as much again allocates nothing.
template <typename Char>
class BlockStore {
public:
    // Places count characters, each block starting at a multiple of kBlock.
    // A text never straddles two blocks; one longer than a block gets a block
    // of its own and the places of as many blocks as it needs.
    static constexpr std::size_t kBlock = std::size_t{1} << 15;

    std::size_t Append(std::basic_string_view<Char> text)
    {
        if (text.empty())
            return 0;
        if (m_used > 0 && m_used + text.size() > kBlock) {
            m_slot += BlocksFor(m_used);
            m_used = 0;
        }
        if (m_used == 0)
            Reserve(text.size());
        std::copy(text.begin(), text.end(), m_blocks[m_slot].data.get() + m_used);
        const std::size_t place = m_slot * kBlock + m_used;
        m_used += text.size();
        return place;
    }

    std::basic_string_view<Char> View(std::size_t place, std::size_t size) const
    {
        if (size == 0)
            return {};
        return {m_blocks[place / kBlock].data.get() + place % kBlock, size};
    }

    void Clear()
    {
        m_slot = 0;
        m_used = 0;
    }

private:
    struct Block {
        std::unique_ptr<Char[]> data;
        std::size_t size = 0;
    };

    static std::size_t BlocksFor(std::size_t size) { return (size + kBlock - 1) / kBlock; }

    // Makes the block at m_slot hold at least size characters.
    void Reserve(std::size_t size)
    {
        if (m_blocks.size() <= m_slot)
            m_blocks.resize(m_slot + 1);
        const std::size_t needed = BlocksFor(size) * kBlock;
        if (m_blocks[m_slot].size < needed)
            m_blocks[m_slot] = Block{std::make_unique_for_overwrite<Char[]>(needed), needed};
    }

    std::vector<Block> m_blocks;
    std::size_t m_slot = 0;
    std::size_t m_used = 0;
};

}  // namespace quindo
