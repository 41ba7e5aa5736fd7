#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quindo::engine {

// One line of a file as LineScanner hands it over.
struct ScannedLine {
    std::string text;        // without its line end, at most the scanner's limit
    bool cut = false;        // longer than the limit: text holds only its start
    std::int64_t begin = 0;  // offset of its first byte
    std::int64_t end = 0;    // offset past its line end
};

// Reads a file line by line in bounded memory, whatever its line ends: LF,
// CR LF (a file edited on Windows) or CR alone. A last line without a line
// end counts as a line; begin and end let a caller copy lines byte for byte.
// False, with errno set, when a read fails.
bool scanLines(int fd, std::size_t limit, const std::function<void(const ScannedLine&)>& onLine);

}  // namespace quindo::engine
