#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connection/engine/Transport.h"
#include "connection/engine/Waiter.h"
#include "core/FileDescriptor.h"

namespace quindo::engine {

// Lines of a listing handed over together, back to back in one buffer: a
// string for each line cost an allocation on the worker and a free on the
// window thread, a tenth of the time of a 100,000-line listing.
class ListedLines {
public:
    void add(std::string_view line)
    {
        text_.append(line);
        ends_.push_back(text_.size());
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t i) const
    {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(start, ends_[i] - start);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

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
