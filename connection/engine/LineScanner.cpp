/*
 * Splits the bytes read from a file descriptor into lines and hands each to onLine with its text
 * and byte offsets. Reads are 64 KiB at a time. A CR is held in afterCr until the next byte shows
 * whether an LF follows, even when that byte comes in the next read.
 */
#include "connection/engine/LineScanner.h"

#include <unistd.h>

#include <cerrno>

namespace quindo::engine {

bool scanLines(int fd, std::size_t limit, const std::function<void(const ScannedLine&)>& onLine)
{
    ScannedLine line;
    std::int64_t position = 0;
    // Set after a CR. The next byte decides the case: an LF ends the line after itself (CR LF),
    // anything else ends it at the CR. For example, "a\rb" gives "a" with end 2, then "b" with
    // begin 2 and end 3.
    bool afterCr = false;
    const auto emit = [&](std::int64_t end) {
        line.end = end;
        onLine(line);
        // Resetting sets begin back to 0, so the next line's begin is set again just after.
        line = ScannedLine{};
        line.begin = end;
    };
    char buffer[64 * 1024];
    for (;;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n; ++i, ++position) {
            const char c = buffer[i];
            if (afterCr) {
                afterCr = false;
                if (c == '\n') {
                    emit(position + 1);
                    continue;
                }
                emit(position);
            }
            if (c == '\r') {
                afterCr = true;
            } else if (c == '\n') {
                emit(position + 1);
            } else if (line.text.size() < limit) {
                line.text += c;
            } else {
                line.cut = true;
            }
        }
    }
    // Covers a last line with no line end, or a file that ends in a lone CR; an empty file emits
    // nothing.
    if (afterCr || position > line.begin)
        emit(position);
    return true;
}

}  // namespace quindo::engine
