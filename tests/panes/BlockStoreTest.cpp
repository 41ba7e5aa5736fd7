/*
 * Checks that BlockStore<char> returns each appended text intact from the place Append reported,
 * across layouts set around the block size and the huge-page threshold. One parameterised test
 * appends generated texts and reads each back through View. It then calls Clear and repeats with
 * the sizes reversed, so the reused blocks hold a different layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panes/BlockStore.h"

namespace quindo::testing {
namespace {

// The case sizes are built from these constants, so each layout lands on a block or huge-page
// boundary as the store defines them.
constexpr std::size_t kBlock = BlockStore<char>::kBlock;
constexpr std::size_t kHugePage = BlockStore<char>::kHugePageBytes;
// Guards the last case: its first text of ten blocks must already carry the store past the size at
// which huge pages begin.
static_assert(10 * kBlock > BlockStore<char>::kHugeAfterBytes, "the huge-page case starts past the threshold");

struct Case {
    const char* what;
    std::vector<std::size_t> sizes;
};

// Every text comes back whole and unchanged from the place it was given,
// wherever the blocks end; and again after Clear, when the blocks are reused
// for texts laid out differently.
class BlockStoreTest : public ::testing::TestWithParam<Case> { };

// Each index starts at a different letter, seven apart, so a text read from another text's place
// fails the comparison. For example, index 0 starts with 'a', and index 1 starts with (7 + 0) % 26
// = 7, which is 'h'.
std::string TextOf(std::size_t index, std::size_t size)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (index * 7 + i) % 26);
    return text;
}

TEST_P(BlockStoreTest, EveryTextComesBackFromItsPlace)
{
    BlockStore<char> store;
    std::vector<std::size_t> sizes = GetParam().sizes;
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "after Clear, in the other order" : "fresh");
        if (reused) {
            store.Clear();
            // Reversing means the blocks freed by Clear now receive the texts in the other order,
            // so a block that held a long text starts with short ones.
            std::reverse(sizes.begin(), sizes.end());
        }
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            places.push_back(store.Append(TextOf(i, sizes[i])));
        for (std::size_t i = 0; i < places.size(); ++i)
            EXPECT_EQ(store.View(places[i], sizes[i]), TextOf(i, sizes[i])) << "text " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BlockStoreTest,
    ::testing::Values(Case{"one short text", {5}}, Case{"empty texts among others", {0, 3, 0, 0, 4}},
                      Case{"a block filled exactly, then the next", {kBlock / 2, kBlock / 2, 1}},
                      Case{"a text that would straddle two blocks", {kBlock - 3, 10, 2}},
                      Case{"a text longer than a block, between short ones", {7, 3 * kBlock + 5, 9, kBlock}},
                      Case{"longer texts one after another", {2 * kBlock, kBlock + 1, 5 * kBlock}},
                      Case{"many short texts over several blocks", std::vector<std::size_t>(20000, 33)},
                      Case{"into huge pages, with a text longer than one of them",
                           {10 * kBlock, 5, kHugePage + 7, 3, kBlock - 1, kHugePage - 2, 11}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Layout" + std::to_string(info.index); });

}  // namespace
}  // namespace quindo::testing
