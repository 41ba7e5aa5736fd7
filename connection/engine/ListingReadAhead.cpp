/*
 * Holds two batches. lines_ is the batch the calling thread gives out; batch_ is the next one,
 * filled on the worker through read_. start launches a read, finish waits for it, and takeBatch
 * swaps it in and launches the following read unless the batch ended the listing. ahead_ tracks
 * the batch_ side: None, Reading or Ready.
 */
#include "connection/engine/ListingReadAhead.h"

#include <utility>

namespace quindo::engine {

ListingReadAhead::ListingReadAhead(CallRunner& runner, Waiter& waiter, Read read)
    : runner_(runner), waiter_(waiter), read_(std::move(read))
{ }

void ListingReadAhead::start()
{
    waiter_.clear();
    ahead_ = Ahead::Reading;
    runner_.start([this] { batch_ = read_(); });
}

void ListingReadAhead::finish(CallRunner::WhileWaiting waiting)
{
    try {
        runner_.finish(waiting);
    } catch (...) {
        // A read that threw leaves nothing ahead, so holding() turns false.
        ahead_ = Ahead::None;
        throw;
    }
    ahead_ = Ahead::Ready;
}

std::optional<FtpFailure> ListingReadAhead::takeBatch()
{
    Batch batch = std::exchange(batch_, {});
    ahead_ = Ahead::None;
    lines_ = std::move(batch.lines);
    nextLine_ = 0;
    pastBounds_ = std::move(batch.pastBounds);
    if (batch.failure)
        return batch.failure;
    // An empty line marks the listing's end; past its bounds nothing more is read.
    if (lines_.size() > 0 && !lines_[lines_.size() - 1].empty() && !pastBounds_)
        start();
    return std::nullopt;
}

bool ListingReadAhead::nextLine(std::string& line)
{
    if (nextLine_ >= lines_.size())
        return false;
    line = lines_[nextLine_++];
    return true;
}

std::optional<FtpFailure> ListingReadAhead::takePastBounds()
{
    return std::exchange(pastBounds_, std::nullopt);
}

bool ListingReadAhead::unread() const
{
    const auto unreadFrom = [](const ListedLines& lines, std::size_t next) {
        // A batch given out up to its empty end marker counts as read.
        return next < lines.size() && !lines[next].empty();
    };
    // The batch ahead counts only once Ready; while Reading it is the worker's.
    const bool aheadUnread =
        ahead_ == Ahead::Ready && (batch_.failure || batch_.pastBounds || unreadFrom(batch_.lines, 0));
    return pastBounds_ || unreadFrom(lines_, nextLine_) || aheadUnread;
}

void ListingReadAhead::forget()
{
    lines_ = {};
    nextLine_ = 0;
    pastBounds_.reset();
    batch_ = {};
    ahead_ = Ahead::None;
}

}  // namespace quindo::engine
