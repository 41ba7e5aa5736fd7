/*
 * Checks the listing-line classifier against FTP LIST records in three shapes: Unix long listings,
 * DOS-style listings with <DIR> or a size column, and bare names. Most tables pass each record
 * through ClassifyListingLine, together with a flag that marks the listing's first line, and
 * compare the outcome and the extracted name. One table goes through ReadListingLine instead and
 * also checks the size and directoryItself. A final test mutates seed records with a fixed seed
 * and checks rules that must hold for any input, including that both functions agree on the name.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/ListingClassifier.h"

namespace quindo::testing {
namespace {

// Short names for the three outcomes, so each table row fits on one line.
constexpr auto Skip = ListingOutcome::Skip;
constexpr auto File = ListingOutcome::File;
constexpr auto Dir = ListingOutcome::Directory;

// One expectation: the raw record as received, whether it is the listing's first line, and the
// outcome and name the classifier must return; the name is empty for every skipped row.
struct Row {
    std::string record;
    bool first;
    ListingOutcome outcome;
    std::string name;
};

// Turns an outcome into text, so EXPECT_STREQ prints a readable word on a mismatch instead of an
// integer; "?" covers any value outside the three named ones.
const char* OutcomeName(ListingOutcome outcome)
{
    switch (outcome) {
    case Skip: return "skip";
    case File: return "file";
    case Dir: return "directory";
    }
    return "?";
}

// Uses EXPECT rather than ASSERT so one bad row does not hide the others, and quotes the record in
// each message so the failing row can be found in its table.
void ExpectRows(const std::vector<Row>& rows)
{
    for (const auto& row : rows) {
        const ListingEntry entry = ClassifyListingLine(row.record, row.first);
        EXPECT_STREQ(OutcomeName(entry.outcome), OutcomeName(row.outcome)) << '"' << row.record << '"';
        EXPECT_EQ(entry.name, row.name) << '"' << row.record << '"';
    }
}

// Ends in a blank, so tests can append any name, including one with leading blanks, to a valid
// long-listing prefix.
const std::string Unix = "-rw-r--r--   1 ftp   ftp    100 Sep 10 12:00 ";  // a Unix file line up to its name

// Reads like one listing. "total 24" is skipped only when first is set; the same record later is
// an ordinary line, and its last word, 24, becomes a file. A symbolic link reports its target, and
// usr/bin counts as a directory because of its slash. ".." is skipped, and the Unix name keeps its
// inner blank.
TEST(ListingClassifierTest, WorkedRecords)
{
    ExpectRows({
        {"total 24\r\n", true, Skip, ""},
        {"drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 pub\r\n", false, Dir, "pub"},
        {"-rw-r--r--   1 ftp   ftp    980 Sep 10 12:00 leeme.txt\r\n", false, File, "leeme.txt"},
        {"drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 ..\r\n", false, Skip, ""},
        {"lrwxrwxrwx   1 ftp   ftp      7 Sep 10 12:00 bin -> usr/bin\r\n", false, Dir, "usr/bin"},
        {"-rw-r--r--   1 ftp   ftp    100 Sep 10 12:00 mi fichero.txt\r\n", false, File, "mi fichero.txt"},
        {"09-10-97  12:00PM       <DIR>          Datos\r\n", false, Dir, "Datos"},
        {"09-10-97  12:01PM                  980 informe.doc\r\n", false, File, "informe.doc"},
        {"total 24\r\n", false, File, "24"},
        {"docs\r\n", false, Dir, "docs"},
    });
}

// The total line is skipped only when first is true, the word matches in any letter case and a
// single space follows it; "total \r\n" with nothing after the space still counts. A tab, a longer
// word, a leading blank or a missing space make it an ordinary line whose last word is the name,
// so "total\r\n" gives the name total.
TEST(ListingClassifierTest, TotalLine)
{
    ExpectRows({
        {"TOTAL 24\r\n", true, Skip, ""},
        {"Total 0\r\n", true, Skip, ""},
        {"total \r\n", true, Skip, ""},
        {"total\r\n", true, File, "total"},
        {"total\r\n", false, File, "total"},
        {"total\t24\r\n", true, File, "24"},
        {"totals 24\r\n", true, File, "24"},
        {" total 24\r\n", true, File, "24"},
        {"TOTAL 24\r\n", false, File, "24"},
    });
}

// "." and ".." are skipped as Unix names, as DOS names and as bare lines, whatever first says.
// Only those exact two names match, so "...", ".perfil" and ". " with its trailing blank are kept
// as files.
TEST(ListingClassifierTest, DotEntriesInBothStyles)
{
    ExpectRows({
        {"drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 .\r\n", false, Skip, ""},
        {"09-10-97  12:00PM       <DIR>          .\r\n", false, Skip, ""},
        {"09-10-97  12:00PM       <DIR>          ..\r\n", false, Skip, ""},
        {".\r\n", false, Skip, ""},
        {"..\r\n", true, Skip, ""},
        {"...\r\n", false, File, "..."},
        {Unix + ".perfil\r\n", false, File, ".perfil"},
        {Unix + ". \r\n", false, File, ". "},
    });
}

// Shows which marks make a directory: a lower-case d mode, "<DIR>" in any letter case anywhere in
// the line, or a slash or backslash in the name. An upper-case D mode and "<DIR" without its
// closing bracket do not count. Bare "Docs" and "  docs" with leading blanks come out as files,
// while bare "docs" in other tables is a directory.
TEST(ListingClassifierTest, DirectoryMarks)
{
    ExpectRows({
        {"Docs\r\n", false, File, "Docs"},
        {"leeme.txt\r\n", false, File, "leeme.txt"},
        {"Drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 pub\r\n", false, File, "pub"},
        {"09-10-97  12:00PM       <dir>          Datos\r\n", false, Dir, "Datos"},
        {"09-10-97  12:00PM       <Dir>          Datos\r\n", false, Dir, "Datos"},
        {Unix + "x<DiR>y\r\n", false, Dir, "x<DiR>y"},
        {"<DIR\r\n", false, File, "<DIR"},
        {"pub/docs\r\n", false, Dir, "pub/docs"},
        {"datos\\viejos\r\n", false, Dir, "datos\\viejos"},
        {Unix + "a\\b\r\n", false, Dir, "a\\b"},
        {"/\r\n", false, Dir, "/"},
        {"  docs\r\n", false, File, "docs"},
    });
}

// Only the record's first line is classified, and it ends at whichever of CR or LF comes first; a
// record with no line end is taken whole. With first set, "total 24" is skipped even when another
// line follows it in the same record.
TEST(ListingClassifierTest, LineEnds)
{
    ExpectRows({
        {Unix + "leeme.txt\n", false, File, "leeme.txt"},
        {"docs\r", false, Dir, "docs"},
        {"leeme.txt", false, File, "leeme.txt"},  // a last line sent without a line end
        {"drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 pub", false, Dir, "pub"},
        {"leeme.txt\r\ndocs\r\n", false, File, "leeme.txt"},  // two lines in one record
        {"leeme.txt\ndocs\n", false, File, "leeme.txt"},
        {"leeme.txt\ndocs\r\n", false, File, "leeme.txt"},  // whichever line end comes first
        {"leeme.txt\rdocs\n", false, File, "leeme.txt"},
        {"total 24\ndocs\r\n", true, Skip, ""},
    });
}

// An empty first line is skipped even when a name follows on the next line. A bare line that ends
// in a blank keeps its outcome but yields an empty name, because its last word is empty. A Unix
// line keeps the trailing blank as part of the name, and a Unix prefix with nothing after it gives
// a file with an empty name.
TEST(ListingClassifierTest, BlankRecordsAndBlankEndedLines)
{
    ExpectRows({
        {"", false, Skip, ""},
        {"", true, Skip, ""},
        {"\r\n", false, Skip, ""},
        {"\n", false, Skip, ""},
        {"   \t \r\n", false, Skip, ""},
        {"\r\nleeme.txt\r\n", false, Skip, ""},
        {"leeme.txt \r\n", false, File, ""},
        {"leeme.txt\t\r\n", false, File, ""},
        {"docs \r\n", false, Dir, ""},
        {Unix + "\r\n", false, File, ""},
        {Unix + "leeme.txt \r\n", false, File, "leeme.txt "},
    });
}

// In the long-listing shape the name is everything after the first time or year column, so
// leading, doubled and tab blanks survive, and in the numeric-owner row a second "12:00" stays in
// the name. Columns may be split by single spaces or tabs. The mode may end in one +, @ or . and
// may carry s and t letters. Device lines with a "1,   3" column still match. Breaking the shape
// falls back to the last word: a missing group, a short or over-long mode, an unknown type letter,
// no name or a leading blank.
TEST(ListingClassifierTest, UnixNamesWithBlanks)
{
    ExpectRows({
        {Unix + " con espacio\r\n", false, File, " con espacio"},
        {Unix + "dos  espacios\r\n", false, File, "dos  espacios"},
        {Unix + "con\ttab\r\n", false, File, "con\ttab"},
        {Unix + "\tleeme\r\n", false, File, "\tleeme"},
        {"drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 Mis Documentos\r\n", false, Dir, "Mis Documentos"},
        {"-rw-r--r--   1 ftp   ftp    100 Sep 10  2020 viejo informe.txt\r\n", false, File, "viejo informe.txt"},
        {"-rw-r--r-- 1 ftp ftp 100 Sep 10 12:00 mi fichero.txt\r\n", false, File, "mi fichero.txt"},
        {"-rw-r--r--\t1\tftp\tftp\t100\tSep\t10\t12:00\tmi fichero.txt\r\n", false, File, "mi fichero.txt"},
        {"-rw-r--r--   1 1000  1000   100 Sep 10 12:00 12:00 a b\r\n", false, File, "12:00 a b"},
        {"-rw-r--r--+  1 ftp   ftp    100 Sep 10 12:00 con acl.txt\r\n", false, File, "con acl.txt"},
        {"drwxr-xr-x@  2 ftp   ftp    512 Sep 10 12:00 mac os\r\n", false, Dir, "mac os"},
        {"-rw-r--r--.  1 ftp   ftp    100 Sep 10 12:00 se linux\r\n", false, File, "se linux"},
        {"-rwsr-sr-t   1 ftp   ftp    100 Sep 10 12:00 con bits\r\n", false, File, "con bits"},
        {"crw-rw-rw-   1 root  root    1,   3 Sep 10 12:00 null\r\n", false, File, "null"},
        {"brw-rw----   1 root  disk    8,   0 Sep 10 12:00 mi disco\r\n", false, File, "mi disco"},
        {"prw-r--r--   1 ftp   ftp      0 Sep 10 12:00 mi tubo\r\n", false, File, "mi tubo"},
        {"srwxr-xr-x   1 ftp   ftp      0 Sep 10 12:00 mi enchufe\r\n", false, File, "mi enchufe"},
        // Not the long-listing shape: the last word, as for any other line.
        {"-rw-r--r-- 1 ftp 100 Sep 10 12:00 mi fichero.txt\r\n", false, File, "fichero.txt"},  // no group
        {"-rw-r--r   1 ftp   ftp    100 Sep 10 12:00 mi fichero.txt\r\n", false, File, "fichero.txt"},
        {"-rw-r--r--x  1 ftp   ftp    100 Sep 10 12:00 mi fichero.txt\r\n", false, File, "fichero.txt"},
        {"xrw-r--r--   1 ftp   ftp    100 Sep 10 12:00 mi fichero.txt\r\n", false, File, "fichero.txt"},
        {"-rw-r--r--   1 ftp   ftp    100 Sep 10 12:00\r\n", false, File, "12:00"},
        {" drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 mis datos\r\n", false, File, "datos"},
    });
}

// For l-mode long-listing lines the name is the text after the first " -> ", which needs blanks on
// both sides, so "a -> b -> c" yields "b -> c". The target decides the outcome: a slash makes a
// directory and ".." is skipped. Without an arrow, the link's own name is kept. A '-' file line
// keeps an arrow as part of its name.
TEST(ListingClassifierTest, LinkLines)
{
    ExpectRows({
        {"lrwxrwxrwx   1 ftp   ftp      9 Sep 10 12:00 leeme -> leeme.txt\r\n", false, File, "leeme.txt"},
        {"lrwxrwxrwx   1 ftp   ftp      9 Sep 10 12:00 mi enlace -> otro sitio/mis datos\r\n", false, Dir,
         "otro sitio/mis datos"},
        {"lrwxrwxrwx   1 ftp   ftp      9 Sep 10 12:00 a -> b -> c\r\n", false, File, "b -> c"},
        {"lrwxrwxrwx   1 ftp   ftp      9 Sep 10 12:00 enlace roto\r\n", false, File, "enlace roto"},
        {"lrwxrwxrwx   1 ftp   ftp      2 Sep 10 12:00 arriba -> ..\r\n", false, Skip, ""},
        {"lrwxrwxrwx   1 ftp   ftp      2 Sep 10 12:00 a->b\r\n", false, File, "a->b"},
        {Unix + "a -> b\r\n", false, File, "a -> b"},  // only link lines hold a target
        {"bin -> usr/bin\r\n", false, Dir, "usr/bin"},
    });
}

// The DOS shape needs a date split by - or /, with a two- or four-digit year, then a time with an
// optional AM or PM in either case, then a plain-digit size or <DIR>. Blanks before the name are
// dropped and inner ones are kept. "<DIR>" followed by nothing gives a directory with an empty
// name. A comma in the size, a month name, a word for the time, no name column or a leading blank
// fall back to the last word, and a lone "<DIR>" still marks a directory.
TEST(ListingClassifierTest, DosNamesWithBlanks)
{
    ExpectRows({
        {"09-10-97  12:01PM                  980 informe de 1997.doc\r\n", false, File, "informe de 1997.doc"},
        {"09-10-97  12:00PM       <DIR>          Mis Datos\r\n", false, Dir, "Mis Datos"},
        {"09-10-1997  14:05                  980 a  b\r\n", false, File, "a  b"},
        {"09/10/97  12:01am                  980 a b\r\n", false, File, "a b"},
        {"09-10-97  12:01PM                  980    a b\r\n", false, File, "a b"},
        {"09-10-97  12:00PM       <DIR>          \r\n", false, Dir, ""},
        // Not the DOS shape: the last word.
        {"09-10-97  12:01PM                  9,80 a b\r\n", false, File, "b"},
        {"Sep-10  12:01PM                  980 a b\r\n", false, File, "b"},
        {"09-10-97  noon                  980 a b\r\n", false, File, "b"},
        {"09-10-97  12:00PM       <DIR>\r\n", false, Dir, "<DIR>"},
        {" 09-10-97  12:01PM                  980 a b\r\n", false, File, "b"},
    });
}

// There is no length limit on names or words, and name bytes pass through unchanged: invalid
// UTF-8, single high bytes, valid UTF-8 and an embedded NUL all come back as sent. The
// four-argument string form is what puts the NUL into the string.
TEST(ListingClassifierTest, LongLinesAndRawBytes)
{
    const std::string longName(2000, 'n');
    // Three words, 2004 bytes in all, with no listing shape, so only the short last word, fin, is
    // the name.
    const std::string words = std::string(1000, 'w') + " " + std::string(999, 'x') + " fin";
    ExpectRows({
        {Unix + longName + "\r\n", false, File, longName},
        {Unix + "a " + longName + "\r\n", false, File, "a " + longName},
        {words + "\r\n", false, File, "fin"},
        {longName, false, File, longName},
        {Unix + "a\xF1o \xFF\xFE.txt\r\n", false, File, "a\xF1o \xFF\xFE.txt"},
        {"caf\xE9\r\n", false, File, "caf\xE9"},
        {Unix + "a\xC3\xB1o\r\n", false, File, "a\xC3\xB1o"},
        {Unix + std::string("nu\0l", 4) + "\r\n", false, File, std::string("nu\0l", 4)},
    });
}

// The size column of a plain file, read in the same pass as the name: no other
// field is ever taken for it, and nothing rather than a wrong number.
TEST(ListingLineReaderTest, SizeComesOnlyFromTheSizeColumnOfAPlainFile)
{
    // Adds the two fields ReadListingLine reports beyond the classifier: the parsed size, and
    // directoryItself. directoryItself is expected to be true only for the d-mode line and bare
    // docs, not for a DOS <DIR> line, a link to usr/bin or the slashed a/b.
    struct SizeRow {
        std::string record;
        ListingOutcome outcome;
        std::string name;
        std::optional<std::int64_t> size;
        bool directoryItself;
    };
    // A size is kept only for '-' long-listing lines with all columns and for DOS file lines, as
    // plain decimal digits up to INT64_MAX, 9223372036854775807. One more than that, a sign or a k
    // suffix gives no size. Directories, links, devices, the total line and bare lines never get
    // one.
    const std::vector<SizeRow> rows{
        {"-rw-r--r--   1 ftp   ftp    4096 Sep 10 12:00 f0001.bin\r\n", File, "f0001.bin", 4096, false},
        {"-rw-r--r--+  1 ftp   ftp    0 Sep 10 12:00 empty", File, "empty", 0, false},
        {"-rw-r--r-- 1 ftp ftp 8589934592 Sep 10 2020 big file.iso\n", File, "big file.iso", 8589934592, false},
        {"-rw-r--r-- 1 ftp ftp 9223372036854775807 Sep 10 2020 largest\n", File, "largest", INT64_MAX, false},
        {"09-10-97  12:01PM                  980 informe de 1997.doc\r\n", File, "informe de 1997.doc", 980, false},
        {"09-10-97  12:00PM       <DIR>          Datos\r\n", Dir, "Datos", std::nullopt, false},
        {"drwxr-xr-x   2 ftp   ftp     512 Sep 10 12:00 pub\r\n", Dir, "pub", std::nullopt, true},
        {"lrwxrwxrwx   1 ftp   ftp       7 Sep 10 12:00 bin -> usr/bin\r\n", Dir, "usr/bin", std::nullopt, false},
        {"lrwxrwxrwx   1 ftp   ftp       7 Sep 10 12:00 doc -> leeme\r\n", File, "leeme", std::nullopt, false},
        {"crw-rw-rw-   1 root  root  1,   3 Sep 10 12:00 null\r\n", File, "null", std::nullopt, false},
        {"-rw-r--r--   1 ftp   ftp    100 Sep 10 12:00 a/b\r\n", Dir, "a/b", std::nullopt, false},
        // Without the group column the fifth field is the month: no size rather than a wrong one.
        {"-rw-r--r--   1 ftp    4096 Sep 10 12:00 name\r\n", File, "name", std::nullopt, false},
        {"-rw-r--r--   1 ftp   ftp    -5 Sep 10 12:00 negative\r\n", File, "negative", std::nullopt, false},
        {"-rw-r--r--   1 ftp   ftp    +5 Sep 10 12:00 signed\r\n", File, "signed", std::nullopt, false},
        {"-rw-r--r--   1 ftp   ftp    9223372036854775808 Sep 10 12:00 huge\r\n", File, "huge", std::nullopt, false},
        {"-rw-r--r--   1 ftp   ftp    12k Sep 10 12:00 suffixed\r\n", File, "suffixed", std::nullopt, false},
        {"total 12\r\n", File, "12", std::nullopt, false},
        {"docs\r\n", Dir, "docs", std::nullopt, true},
        {"", Skip, "", std::nullopt, false},
    };
    for (const SizeRow& row : rows) {
        // first is false for every row, so "total 12" is read as an ordinary line named 12.
        const ListingLine line = ReadListingLine(row.record, false);
        EXPECT_STREQ(OutcomeName(line.outcome), OutcomeName(row.outcome)) << '"' << row.record << '"';
        EXPECT_EQ(line.name, row.name) << '"' << row.record << '"';
        EXPECT_EQ(line.size, row.size) << '"' << row.record << '"';
        EXPECT_EQ(line.directoryItself, row.directoryItself) << '"' << row.record << '"';
    }
}

// Random records never crash the classifier, and the name is always the end of the record's
// first line, so it holds only the server's bytes.
TEST(ListingClassifierTest, RandomRecords)
{
    // Bytes that steer the rules: blanks and line ends, mode and type letters, DIR in both cases,
    // slashes, dots, digits, comma and time marks, the total word, plus two bytes above 0x7F.
    const std::string alphabet = " \t\r\n-dDlrwx<>DIRdir/\\.:0123456789,+@abAMP total\x80\xFF";
    const std::string seeds[] = {Unix + "mi fichero.txt", "09-10-97  12:00PM       <DIR>          Datos",
                                 "lrwxrwxrwx   1 ftp   ftp      7 Sep 10 12:00 bin -> usr/bin", "total 24"};
    // A fixed seed makes every run use the same records, so a failure reproduces.
    std::mt19937 random(20261213);
    // Mostly characters that steer the rules, sometimes any byte.
    const auto randomChar = [&] {
        // One draw in four takes any byte value by truncating the generator's output; the other
        // draws pick from the alphabet.
        return random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    };
    for (int iteration = 0; iteration < 200000; ++iteration) {
        std::string record;
        // Even iterations edit a valid seed record, so near-valid shapes get reached; odd
        // iterations build a random string of up to 79 characters.
        if (iteration % 2 == 0) {
            record = seeds[random() % 4];
            // Zero to seven edits per record.
            for (int edits = random() % 8; edits > 0; --edits) {
                // at may equal the size, where only an insert is possible, so edits can also
                // append.
                const std::size_t at = random() % (record.size() + 1);
                const char c = randomChar();
                if (at < record.size() && random() % 2)
                    record[at] = c;
                else
                    record.insert(at, 1, c);
            }
        } else {
            for (int length = random() % 80; length > 0; --length)
                record += randomChar();
        }
        const bool first = random() % 2;
        const ListingEntry entry = ClassifyListingLine(record, first);
        // The line up to the first CR or LF, or the whole record if it has neither, as the
        // classifier picks it.
        const std::string line = record.substr(0, record.find_first_of("\r\n"));
        // The name must be a suffix of that line, so it can never hold bytes from a later line or
        // bytes the record does not contain.
        ASSERT_TRUE(line.ends_with(entry.name)) << '"' << record << '"';
        if (entry.outcome == Skip) {
            ASSERT_TRUE(entry.name.empty()) << '"' << record << '"';
        }
        // ReadListingLine must give the same name. It may give a size only for a file, and never a
        // negative one, and directoryItself only together with a directory outcome.
        const ListingLine read = ReadListingLine(record, first);
        ASSERT_EQ(read.name, entry.name) << '"' << record << '"';
        ASSERT_TRUE(!read.size || (read.outcome == File && *read.size >= 0)) << '"' << record << '"';
        ASSERT_TRUE(!read.directoryItself || read.outcome == Dir) << '"' << record << '"';
    }
}

}  // namespace
}  // namespace quindo::testing
