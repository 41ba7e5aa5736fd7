#pragma once

// Sorts one record of the server's detailed listing into a directory, a file or nothing.
// There is no detection of the server's kind: one set of rules takes the line shapes below.
//
//   Unix long listing   drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 pub
//                       -rw-r--r--   1 ftp   ftp    100 Sep 10 12:00 mi fichero.txt
//                       lrwxrwxrwx   1 ftp   ftp      7 Sep 10 12:00 bin -> usr/bin
//                       crw-rw-rw-   1 root  root  1,   3 Sep 10 12:00 null
//     A type letter among - d l b c p s, nine permission characters (r w x s S t T l L -),
//     an optional ACL mark (+ @ .), then eight blank-separated fields counting the permissions
//     (nine when the fifth is a device's "major," number). The name is all the text after the
//     one blank that follows those fields, so leading, inner and trailing blanks of a name
//     stay. In a link line ('l') holding " -> ", the name is the text after its first " -> ".
//   DOS / IIS           09-10-97  12:00PM       <DIR>          Datos
//                       09-10-97  12:01PM                  980 informe de 1997.doc
//     A date (digits with '-', '/' or '.'), a time (digits with ':', an optional AM or PM),
//     "<DIR>" in any case or a size in digits, then the name: all the text after the blank
//     run that follows, since these columns are padded.
//   Anything else       the name is the text after the last blank (space or tab), the whole
//                       line without a blank, empty when the line ends in a blank.
//
// A record is cut at its first CR or LF, so no name ever holds a line end; a record with
// neither (a last line sent without a line end) is taken whole. A line that is empty or only
// blanks is skipped, and so is a first record starting with "total " in any case (the block
// count of ls). The names "." and ".." are skipped. A line is a directory when it starts with
// a lower-case 'd', contains "<DIR>" in any case, or its name contains '/' or '\'; otherwise
// a file.
//
// The size of a file is its size column: the fifth field of a Unix line of a plain file ('-'),
// the third of a DOS line; none for any other line, nor for a column that is not a plain
// decimal number that fits in 63 bits. Its mode is that of its permission characters, for a
// plain file ('-') of a Unix line only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindo {

enum class ListingOutcome { Skip, File, Directory };

struct ListingEntry {
    ListingOutcome outcome = ListingOutcome::Skip;
    std::string name;  // the server's bytes, unchanged; empty for Skip
};

ListingEntry ClassifyListingLine(std::string_view record, bool isFirstRecord);

// One record read once, for every reader of a listing: what the pane shows and what the
// engine keeps of it.
struct ListingLine {
    ListingOutcome outcome = ListingOutcome::Skip;
    std::string_view name;              // a view into the record; empty for Skip
    std::optional<std::int64_t> size;   // only for a File
    bool directoryItself = false;       // the line starts with 'd': a directory, not a link to one
    std::optional<std::uint16_t> mode;  // only for a File of a Unix line: its permission bits (0750)
};

ListingLine ReadListingLine(std::string_view record, bool isFirstRecord);

}  // namespace quindo
