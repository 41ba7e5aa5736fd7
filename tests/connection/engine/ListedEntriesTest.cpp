// What a listing tells of its entries: nothing kept from a listing cut
// short, and never more than the store's bound, however long the listing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "connection/engine/ListedEntries.h"
#include "connection/engine/ListedEntryStore.h"

namespace quindo::testing {
namespace {

using namespace engine;

// Entries become visible only at finishListing(true); a failed listing, forget() and clear() are
// then checked against them in turn.
TEST(ListedEntries, KeepsOnlyAListingThatCameThroughWhole)
{
    ListedEntries entries;
    entries.startListing();
    entries.addLine("total 8\r\n");
    entries.addLine("-rw-r--r-- 1 u g 10 Jan 1 00:00 a\r\n");
    entries.addLine("drwxr-xr-x 2 u g 512 Jan 1 00:00 docs\r\n");
    EXPECT_FALSE(entries.sizeOf("a")) << "nothing counts before the listing has ended well";
    entries.finishListing(true);
    EXPECT_EQ(entries.sizeOf("a"), 10);
    EXPECT_TRUE(entries.isDirectory("docs"));
    EXPECT_FALSE(entries.isDirectory("a"));

    entries.startListing();
    entries.addLine("-rw-r--r-- 1 u g 20 Jan 1 00:00 a\r\n");
    // Size 20 arrives in a listing that ends with false, so sizeOf still gives 10 from the
    // previous good listing.
    entries.finishListing(false);
    EXPECT_EQ(entries.sizeOf("a"), 10) << "a listing cut short replaces nothing";

    entries.forget("a");
    EXPECT_FALSE(entries.sizeOf("a"));
    entries.clear();
    EXPECT_FALSE(entries.isDirectory("docs"));

    // No startListing() comes after the failed listing and clear(), so finishListing(true) has
    // nothing to take in.
    entries.addLine("-rw-r--r-- 1 u g 30 Jan 1 00:00 b\r\n");
    entries.finishListing(true);
    EXPECT_FALSE(entries.sizeOf("b")) << "lines outside a listing of the working directory are not taken";
}

// The mode a Unix listing shows is kept for plain files, so that a file an
// upload replaces keeps it; other shapes and other kinds tell none.
TEST(ListedEntries, KeepsThePermissionBitsOfPlainFiles)
{
    struct Row {
        const char* line;
        const char* name;
        std::optional<std::uint16_t> mode;
    };
    // Third row traced: 'rws' gives 0700 plus set-user-ID 04000, 'r-S' gives 0040 plus
    // set-group-ID 02000 without execute, and '--T' gives sticky 01000 without execute, which is
    // 07740 in all.
    const std::vector<Row> rows{
        {"-rwxr-x--- 1 u g 10 Jan 1 00:00 script.sh\r\n", "script.sh", 0750},
        {"-rw-r--r--+ 1 u g 10 Jan 1 00:00 acl.txt\r\n", "acl.txt", 0644},
        {"-rwsr-S--T 1 u g 10 Jan 1 00:00 setid\r\n", "setid", 07740},
        {"-rwxr-xr-t 1 u g 10 Jan 1 00:00 sticky\r\n", "sticky", 01755},
        {"---------- 1 u g 10 Jan 1 00:00 closed\r\n", "closed", 0},
        {"lrwxrwxrwx 1 u g 7 Jan 1 00:00 link -> target\r\n", "target", std::nullopt},
        {"09-10-97  12:01PM                  980 dos.doc\r\n", "dos.doc", std::nullopt},
    };
    ListedEntries entries;
    entries.startListing();
    for (const Row& row : rows)
        entries.addLine(row.line);
    entries.finishListing(true);
    for (const Row& row : rows)
        EXPECT_EQ(entries.modeOf(row.name), row.mode) << row.line;
    entries.forget("script.sh");
    EXPECT_FALSE(entries.modeOf("script.sh"));
}

// Left-overs of uploads are found among the listed names without a walk
// through them all, only those of the same target, and not once deleted.
TEST(ListedEntries, FindsTheLeftoversOfAnUploadOfTheSameFile)
{
    // Only names of the form ".up.bin.quindo-part-" plus a hex suffix count: "nothex00" is not
    // hex, ".other" is another target and the last name lacks the leading dot.
    ListedEntries entries;
    entries.startListing();
    for (const char* name :
         {"up.bin", ".up.bin.quindo-part-0badf00d", ".up.bin.quindo-part-12345678", ".other.quindo-part-0badf00d",
          ".up.bin.quindo-part-nothex00", "up.bin.quindo-part-0badf00d"})
        entries.addLine(std::string("-rw-r--r-- 1 u g 10 Jan 1 00:00 ") + name + "\r\n");
    EXPECT_TRUE(entries.partialUploadsOf("up.bin").empty()) << "nothing counts before the listing has ended well";
    entries.finishListing(true);
    EXPECT_EQ(entries.partialUploadsOf("up.bin"),
              (std::vector<std::string>{".up.bin.quindo-part-0badf00d", ".up.bin.quindo-part-12345678"}));
    entries.forget(".up.bin.quindo-part-0badf00d");
    EXPECT_EQ(entries.partialUploadsOf("up.bin"), std::vector<std::string>{".up.bin.quindo-part-12345678"});
    EXPECT_TRUE(entries.partialUploadsOf("sub/up.bin").empty()) << "another directory's are not listed here";
    entries.clear();
    EXPECT_TRUE(entries.partialUploadsOf("up.bin").empty());
}

// A name of 20 characters, as in an ordinary large directory.
std::string nameNumber(std::size_t i)
{
    // Pads with 'n' on the left to 20 characters, so 42 gives 18 'n's then "42"; a size_t has at
    // most 20 decimal digits, so the subtraction never wraps.
    const std::string digits = std::to_string(i);
    return std::string(20 - digits.size(), 'n') + digits;
}

TEST(ListedEntryStore, KeepsWhatFitsAndDropsEverythingPastItsBound)
{
    struct Case {
        const char* name;
        std::size_t maxBytes;
        std::size_t added;
        std::size_t kept;
    };
    // Each entry of 20 characters takes 20 + 16 + 8 bytes.
    const std::vector<Case> cases{
        {"all_fit", 44 * 3, 3, 3},
        {"one_byte_short_of_the_third", 44 * 3 - 1, 3, 2},
        {"none_fits", 43, 5, 0},
        {"default_bound_over_a_million_names", ListedEntryStore::DefaultMaxBytes, 1'000'000, 119'156},
    };
    // 132 bytes hold three 44-byte entries, 131 hold two and 43 hold none; 119,156 entries take
    // 5,242,864 bytes, so DefaultMaxBytes is at least that and less than 44 bytes more.
    for (const Case& c : cases) {
        ListedEntryStore store(c.maxBytes);
        std::size_t accepted = 0;
        for (std::size_t i = 0; i < c.added; ++i)
            accepted += store.addFile(nameNumber(i), static_cast<std::int64_t>(i)) ? 1 : 0;
        store.seal();
        EXPECT_EQ(accepted, c.kept) << c.name;
        EXPECT_LE(store.bytesUsed(), c.maxBytes) << c.name;
        EXPECT_EQ(store.full(), c.kept < c.added) << c.name;
        // With kept 0, kept - 1 wraps to the largest size_t and the i < kept test skips all three
        // samples.
        for (const std::size_t i : {std::size_t{0}, c.kept / 2, c.kept - 1}) {
            if (i < c.kept) {
                EXPECT_EQ(store.sizeOf(nameNumber(i)), static_cast<std::int64_t>(i)) << c.name << ' ' << i;
            }
        }
        EXPECT_FALSE(store.sizeOf(nameNumber(c.kept))) << c.name << ": dropped, not guessed";
        // In none_fits a 28-byte "late" entry would fit in 43 bytes, yet it is refused once the
        // store is sealed and has dropped entries.
        EXPECT_FALSE(store.addDirectory("late")) << c.name;
    }
}

TEST(ListedEntryStore, ALaterLineOfTheSameNameDecidesAndForgetHidesIt)
{
    ListedEntryStore store;
    store.addFile("a", 1);
    store.addDirectory("b");
    store.addFile("", 7);
    store.addFile("a", 2);
    store.addFile("b", 3);
    store.addDirectory("c");
    // Length 5 keeps the embedded NUL and the literal's terminator, so lookups compare all five
    // bytes and "n" alone is not found.
    store.addFile(std::string("n\0ul", 5), 9);
    store.seal();
    EXPECT_EQ(store.sizeOf("a"), 2);
    EXPECT_EQ(store.sizeOf("b"), 3);
    // The later file line for "b" replaces the directory, so "b" is no longer a directory and has
    // size 3.
    EXPECT_FALSE(store.isDirectory("b"));
    EXPECT_TRUE(store.isDirectory("c"));
    EXPECT_FALSE(store.sizeOf("c"));
    EXPECT_EQ(store.sizeOf(""), 7);
    EXPECT_EQ(store.sizeOf(std::string("n\0ul", 5)), 9);
    EXPECT_FALSE(store.sizeOf("n"));
    store.forget("a");
    store.forget("c");
    store.forget("never listed");
    EXPECT_FALSE(store.sizeOf("a"));
    EXPECT_FALSE(store.isDirectory("c"));
    EXPECT_EQ(store.sizeOf("b"), 3);
}

// The index is built by the first lookup after seal(), whichever it is.
TEST(ListedEntryStore, NothingIsFoundBeforeSealAndAForgetAsFirstLookupHolds)
{
    // Before seal() lookups find nothing, and this forget() has no lasting effect, since "a" is
    // found once the store is sealed.
    ListedEntryStore open;
    open.addFile("a", 1);
    EXPECT_FALSE(open.sizeOf("a"));
    open.forget("a");
    open.seal();
    EXPECT_EQ(open.sizeOf("a"), 1);

    // forget() is the first call after seal() here, so it builds the index before hiding "a".
    ListedEntryStore forgotten;
    forgotten.addFile("a", 1);
    forgotten.addFile("b", 2);
    forgotten.seal();
    forgotten.forget("a");
    EXPECT_FALSE(forgotten.sizeOf("a"));
    EXPECT_EQ(forgotten.sizeOf("b"), 2);
}

TEST(ListedEntries, AListingLongerThanTheBoundKeepsItsFirstEntriesOnly)
{
    // 88 bytes hold two 20-character entries, so only the first two lines are kept, with sizes 10
    // and 11 from i + 10.
    ListedEntries entries(44 * 2);
    entries.startListing();
    for (std::size_t i = 0; i < 4; ++i)
        entries.addLine("-rw-r--r-- 1 u g " + std::to_string(i + 10) + " Jan 1 00:00 " + nameNumber(i) + "\r\n");
    entries.finishListing(true);
    EXPECT_EQ(entries.sizeOf(nameNumber(0)), 10);
    EXPECT_EQ(entries.sizeOf(nameNumber(1)), 11);
    EXPECT_FALSE(entries.sizeOf(nameNumber(2)));
    EXPECT_FALSE(entries.sizeOf(nameNumber(3)));
}

}  // namespace
}  // namespace quindo::testing
