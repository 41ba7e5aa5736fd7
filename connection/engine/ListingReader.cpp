/*
 * Reads a listing from a non-blocking Transport into one buffer and cuts lines at each LF. Bytes
 * already given out are erased only when more must be read, so a returned view stays valid until
 * the next call. Delivered lines and received bytes are checked against the bounds. Any failure
 * (bounds, broken connection, stop, time-out) clears the state, marks it broken and throws
 * FtpFailure. After end of data, the unterminated tail comes out as the last line, then empty
 * views.
 */
#include "connection/engine/ListingReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"

namespace quindo::engine {

namespace {
constexpr std::size_t ReadSize = 64 * 1024;
}

void ListingReader::start(Transport data, ListingBounds bounds)
{
    // Drops the previous listing's buffer and counts; eof_ is set false afterwards because reset()
    // sets it true.
    reset();
    data_ = std::move(data);
    eof_ = false;
    bounds_ = bounds;
}

void ListingReader::reset()
{
    data_.reset();
    buffer_.clear();
    // Gives back the memory a long listing's buffer grew to.
    buffer_.shrink_to_fit();
    pos_ = 0;
    eof_ = true;
    skipping_ = false;
    broken_ = false;
    lines_ = 0;
    bytes_ = 0;
}

std::string_view ListingReader::nextLine(Waiter& waiter, std::chrono::milliseconds idleTimeout)
{
    for (;;) {
        if (const auto line = bufferedLine())
            return *line;
        readMore(waiter, idleTimeout);
    }
}

std::optional<std::string_view> ListingReader::bufferedLine()
{
    const auto line = nextBuffered();
    // The empty end marker is not counted. With lines set to 100, the 101st non-empty line throws.
    if (line && !line->empty())
        count();
    return line;
}

void ListingReader::count()
{
    if (++lines_ > bounds_.lines)
        fail(FtpError::ListingTooLong, "the listing goes on past " + std::to_string(bounds_.lines) + " lines");
}

std::optional<std::string_view> ListingReader::nextBuffered()
{
    for (;;) {
        const auto lf = buffer_.find('\n', pos_);
        if (lf == std::string::npos)
            break;
        const auto start = pos_;
        pos_ = lf + 1;
        // A line longer than MaxLine with its LF, or the end of one already being skipped, is
        // dropped whole. skipping_ is cleared at its LF.
        if (skipping_ || pos_ - start > MaxLine) {
            skipping_ = false;
            continue;
        }
        return std::string_view(buffer_).substr(start, pos_ - start);
    }
    // An unterminated run of MaxLine bytes is already too long to deliver. It is dropped now and
    // skipped until its LF, so the buffer does not keep growing with it.
    if (buffer_.size() - pos_ >= MaxLine) {
        skipping_ = true;
        pos_ = buffer_.size();
    }
    if (!eof_) {
        // Only now are the lines given out no longer needed.
        buffer_.erase(0, pos_);
        pos_ = 0;
        return std::nullopt;
    }
    // The rest is the last line, without a line end; then the empty end.
    const auto rest = skipping_ ? std::string_view() : std::string_view(buffer_).substr(pos_);
    pos_ = buffer_.size();
    skipping_ = false;
    return rest;
}

void ListingReader::readMore(Waiter& waiter, std::chrono::milliseconds idleTimeout)
{
    // The deadline is fixed once per readMore, so an EINTR or a repeated wait does not extend the
    // idle time-out.
    const auto deadline = Waiter::Clock::now() + idleTimeout;
    const auto used = buffer_.size();
    // Grown before the receive and shrunk to what actually arrived.
    buffer_.resize(used + ReadSize);
    for (;;) {
        const auto n = data_.receive(buffer_.data() + used, ReadSize);
        if (n >= 0) {
            buffer_.resize(used + static_cast<std::size_t>(n));
            // Counted as received, lines too long to deliver included, so that no listing runs for ever.
            bytes_ += static_cast<std::size_t>(n);
            if (bytes_ > bounds_.bytes) {
                fail(FtpError::ListingTooLong, "the listing goes on past " + std::to_string(bounds_.bytes) + " bytes");
            }
            // Zero bytes means the peer closed; reachedEnd() becomes true once the buffer has been
            // consumed.
            if (n == 0) {
                eof_ = true;
                data_.reset();
            }
            return;
        }
        if (errno == EINTR)
            continue;
        // Only EAGAIN leads to a wait; any other error fails the listing.
        if (errno != EAGAIN) {
            fail(FtpError::DataConnectionFailed, "the listing's data connection broke: " + data_.errorText());
        }
        const auto wait = waiter.waitFor(data_.fd(), data_.waitEvents(), deadline);
        if (wait == Waiter::Wait::Stopped)
            fail(FtpError::Cancelled, "the listing was stopped");
        if (wait == Waiter::Wait::TimedOut)
            fail(FtpError::TimedOut, "timed out waiting for the listing's data");
    }
}

}  // namespace quindo::engine

namespace quindo::engine {

// The rest of a broken listing is dropped: a partial line would be taken for an entry.
void ListingReader::fail(std::int16_t code, const std::string& why)
{
    // With broken_ set, reachedEnd() stays false, and eof_ with an empty buffer makes later reads
    // give the empty end.
    data_.reset();
    buffer_.clear();
    pos_ = 0;
    eof_ = true;
    broken_ = true;
    throw FtpFailure(code, why);
}

}  // namespace quindo::engine
