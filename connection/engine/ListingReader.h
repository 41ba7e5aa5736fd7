#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "connection/engine/EventSlices.h"
#include "connection/engine/Transport.h"

namespace quindo::engine {

// Reads a listing from its data connection one line at a time, as the lines
// arrive: only the current read buffer is held, however long the listing.
class ListingReader {
public:
    // ReadCount is 16-bit: a longer line cannot be delivered, and no real
    // directory entry needs one, so such a line is skipped whole.
    static constexpr std::size_t MaxLine = 32767;

    void start(Transport data);
    void reset();
    // False after a failed read: the server's side of the listing may still be running.
    bool reachedEnd() const { return eof_ && pos_ == buffer_.size() && !broken_; }
    Transport& data() { return data_; }

    // The next line with its line end (the last one may have none); empty once
    // the listing is exhausted. Throws FtpFailure on a time-out or a broken connection.
    std::string nextLine(EventSlices& slices, std::chrono::milliseconds idleTimeout);

private:
    void readMore(EventSlices& slices, std::chrono::milliseconds idleTimeout);
    [[noreturn]] void fail(std::int16_t code, const std::string& why);

    Transport data_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = true;
    bool skipping_ = false;
    bool broken_ = false;
};

}  // namespace quindo::engine
