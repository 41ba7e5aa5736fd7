#pragma once

#include <string>
#include <string_view>

namespace quindo {

// Appends to `keys` the key that puts a name in alphabetical order as a
// Spanish reader expects, without regard to case: accented letters with
// their base letter (an unaccented name first when the letters are the same),
// "ñ" a letter of its own between "n" and "o", blanks and punctuation before
// digits, digits before letters. Comparing two keys code unit by code unit
// gives the order of Spanish collation at its second strength (CLDR's "es",
// as ICU has it) for the Latin letters up to U+024F and the punctuation of
// Windows-1252; other scripts follow the Latin alphabet in the order of their
// case-folded code units. Equal keys mean names that differ in case at most;
// the caller breaks the tie. A name that is not valid UTF-8 is ordered by its
// Windows-1252 decoding, the text the pane shows.
void AppendSortKey(std::string_view raw, std::u16string& keys);

}  // namespace quindo
