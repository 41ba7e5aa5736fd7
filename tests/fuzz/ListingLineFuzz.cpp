// The listing-line classifier on any record: no fault, a name only for a
// file or a directory, and that name is the record's own bytes, without a
// line end and never "." or "..".

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/ListingClassifier.h"

using namespace quindo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view record(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto entry = ClassifyListingLine(record, (data[0] & 1) != 0);
    if (entry.outcome == ListingOutcome::Skip) {
        if (!entry.name.empty())
            __builtin_trap();
        return 0;
    }
    if (entry.name == "." || entry.name == "..")
        __builtin_trap();
    if (entry.name.find_first_of("\r\n") != std::string::npos)
        __builtin_trap();
    if (record.find(entry.name) == std::string_view::npos)
        __builtin_trap();
    return 0;
}
