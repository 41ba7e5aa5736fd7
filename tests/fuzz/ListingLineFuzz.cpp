// The listing-line reader on any record: no fault, a name only for a file or
// a directory, and that name is the record's own bytes, without a line end
// and never "." or ".."; a size only for a file, and never below zero.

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
    const bool first = (data[0] & 1) != 0;
    const auto line = ReadListingLine(record, first);
    if (ClassifyListingLine(record, first).name != line.name)
        __builtin_trap();
    if (line.outcome == ListingOutcome::Skip) {
        if (!line.name.empty() || line.size || line.directoryItself)
            __builtin_trap();
        return 0;
    }
    if (line.name == "." || line.name == "..")
        __builtin_trap();
    if (line.name.find_first_of("\r\n") != std::string_view::npos)
        __builtin_trap();
    if (line.name.data() < record.data() || line.name.data() + line.name.size() > record.data() + record.size())
        __builtin_trap();
    if (line.size && (line.outcome != ListingOutcome::File || *line.size < 0))
        __builtin_trap();
    if (line.directoryItself && line.outcome != ListingOutcome::Directory)
        __builtin_trap();
    return 0;
}
