/*
 * Drives a ProgressReporter through one file's events and checks the percentages handed to its
 * callback: 0 first, a whole percent only when it changes, 99 at most until complete(), and 100
 * once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "connection/engine/ProgressReporter.h"

namespace quindo::testing {
namespace {

using namespace engine;

// The events of one file: begun as the transfer starts (or not), the size known later.
std::vector<std::int16_t> run(std::int64_t total, const std::vector<std::int64_t>& steps, std::int64_t already = 0,
                              bool begun = true)
{
    std::vector<std::int16_t> percents;
    // Only the percent is recorded; the two byte counts are ignored.
    ProgressReporter progress([&](std::int64_t, std::int64_t, std::int16_t p) { percents.push_back(p); });
    // begin() and complete() each come twice, so a repeat must add no second 0 or 100.
    if (begun) {
        progress.begin();
        progress.begin();
    }
    progress.expect(total, already);
    for (const auto done : steps)
        progress.advance(done);
    progress.complete();
    progress.complete();
    return percents;
}

// In the resumed row 400 of 1000 bytes are already there: expect() reports 40, then advance(100)
// gives 50 and advance(250) gives 65, so advance() counts bytes since the resume, added to the
// 400.
TEST(ProgressReporter, RaisesWholePercentagesOnChangeAndOneHundredOnce)
{
    const struct {
        const char* name;
        std::int64_t total;
        std::vector<std::int64_t> steps;
        std::vector<std::int16_t> expected;
        std::int64_t already = 0;
        bool begun = true;
    } cases[] = {
        {"zero-byte file", 0, {}, {0, 100}},
        {"unknown size", -1, {10, 20}, {0, 100}},
        {"same percent not repeated", 1000, {1, 5, 9, 10, 19, 20}, {0, 1, 2, 100}},
        {"jumps", 100, {50, 100}, {0, 50, 99, 100}},
        {"more than announced stays below 100", 10, {20}, {0, 99, 100}},
        {"no 64-bit overflow near 8 GiB", 8LL << 30, {(8LL << 30) / 2}, {0, 50, 100}},
        {"resumed: 0 as it began, then where it was, counting on from there",
         1000,
         {100, 250},
         {0, 40, 50, 65, 100},
         400},
        {"resumed at the end", 1000, {}, {0, 99, 100}, 1000},
        {"the size known without begin(): 0 first all the same", 1000, {500}, {0, 50, 100}, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.total, c.steps, c.already, c.begun), c.expected) << c.name;
}

}  // namespace
}  // namespace quindo::testing
