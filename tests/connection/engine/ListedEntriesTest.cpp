// What a listing tells of its entries: a size only from a line whose shape
// says where the size stands, and nothing kept from a listing cut short.

#include "connection/engine/ListedEntries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quindo::engine {
namespace {

TEST(ListedSize, ComesOnlyFromTheSizeColumnOfAKnownShape)
{
    struct Case {
        const char* line;
        std::optional<std::int64_t> size;
    };
    const std::vector<Case> cases{
        {"-rw-r--r--   1 ftp   ftp    4096 Sep 10 12:00 f0001.bin\r\n", 4096},
        {"-rw-r--r--+  1 ftp   ftp    0 Sep 10 12:00 empty", 0},
        {"-rw-r--r-- 1 ftp ftp 8589934592 Sep 10 2020 big file.iso\n", 8589934592},
        {"09-10-97  12:01PM                  980 informe de 1997.doc\r\n", 980},
        {"09-10-97  12:00PM       <DIR>          Datos\r\n", std::nullopt},
        {"drwxr-xr-x   2 ftp   ftp     512 Sep 10 12:00 pub\r\n", std::nullopt},
        {"lrwxrwxrwx   1 ftp   ftp       7 Sep 10 12:00 bin -> usr/bin\r\n", std::nullopt},
        // Without the group column the fifth field is the month: no size rather than a wrong one.
        {"-rw-r--r--   1 ftp    4096 Sep 10 12:00 name\r\n", std::nullopt},
        {"-rw-r--r--   1 ftp   ftp    -5 Sep 10 12:00 negative\r\n", std::nullopt},
        {"-rw-r--r--   1 ftp   ftp    99999999999999999999999 Sep 10 12:00 huge\r\n", std::nullopt},
        {"-rw-r--r--   1 ftp   ftp    12k Sep 10 12:00 suffixed\r\n", std::nullopt},
        {"total 12\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listedSize(c.line), c.size) << c.line;
}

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
    entries.finishListing(false);
    EXPECT_EQ(entries.sizeOf("a"), 10) << "a listing cut short replaces nothing";

    entries.forget("a");
    EXPECT_FALSE(entries.sizeOf("a"));
    entries.clear();
    EXPECT_FALSE(entries.isDirectory("docs"));

    entries.addLine("-rw-r--r-- 1 u g 30 Jan 1 00:00 b\r\n");
    entries.finishListing(true);
    EXPECT_FALSE(entries.sizeOf("b")) << "lines outside a listing of the working directory are not taken";
}

}  // namespace
}  // namespace quindo::engine
