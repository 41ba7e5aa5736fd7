#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "connection/engine/Transport.h"
#include "connection/engine/Waiter.h"
#include "core/FileDescriptor.h"

namespace quindo::engine {

// How much of one listing is read: a caller keeps what it lists, so a server
// that never ends its listing would otherwise fill the memory.
struct ListingBounds {
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

// Reads a listing from its data connection one line at a time, as the lines
// arrive: only the current read buffer is held, however long the listing.
// Past its bounds (lines delivered, bytes received) the listing fails.
class ListingReader {
public:
    // ReadCount is 16-bit: a longer line cannot be delivered, and no real
    // directory entry needs one, so such a line is skipped whole.
    static constexpr std::size_t MaxLine = 32767;

    void start(Transport data, ListingBounds bounds);
    void reset();
    // False after a failed read: the server's side of the listing may still be running.
    bool reachedEnd() const { return eof_ && pos_ == buffer_.size() && !broken_; }
    Transport& data() { return data_; }

    // The next line with its line end (the last one may have none); empty once
    // the listing is exhausted. Throws FtpFailure on a time-out, a stop or a broken connection.
    // A line given is valid until the next call.
    std::string_view nextLine(Waiter& waiter, std::chrono::milliseconds idleTimeout);
    // The next line when it is already read (no wait needed), as nextLine gives it.
    // Throws FtpFailure past the listing's bounds.
    std::optional<std::string_view> bufferedLine();

private:
    std::optional<std::string_view> nextBuffered();
    void count();
    void readMore(Waiter& waiter, std::chrono::milliseconds idleTimeout);
    [[noreturn]] void fail(std::int16_t code, const std::string& why);

    Transport data_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = true;
    bool skipping_ = false;
    bool broken_ = false;
    ListingBounds bounds_;
    std::size_t lines_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace quindo::engine
