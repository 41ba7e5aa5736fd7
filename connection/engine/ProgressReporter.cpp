/*
 * Tracks one transfer's bytes and raises sink events only when the whole percentage changes,
 * capped at 99 until complete(). begin() and complete() each fire once, and expect() sets the base
 * a resumed transfer counts from.
 */
#include "connection/engine/ProgressReporter.h"

#include <algorithm>

namespace quindo::engine {

void ProgressReporter::begin()
{
    if (begun_)
        return;
    begun_ = true;
    raise(0);
}

void ProgressReporter::expect(std::int64_t total, std::int64_t already)
{
    begin();
    total_ = total;
    already_ = already;
    done_ = already;
    const auto percent = percentOf(already);
    if (percent != percent_)
        raise(percent);
}

void ProgressReporter::advance(std::int64_t done)
{
    // done counts from the resumed start: with already 40 and done 10, done_ is 50.
    done_ = already_ + done;
    if (completed_ || total_ <= 0)
        return;
    const auto percent = percentOf(done_);
    if (percent != percent_)
        raise(percent);
}

std::int16_t ProgressReporter::percentOf(std::int64_t done) const
{
    if (total_ <= 0)
        return 0;
    // Example: total 200 and done 150 give 75. A count past the total is clamped, and 99 is the
    // cap so that only complete() reports 100.
    const std::int64_t whole = std::min<std::int64_t>(done, total_) * 100 / total_;
    return static_cast<std::int16_t>(std::min<std::int64_t>(whole, 99));
}

void ProgressReporter::complete()
{
    if (completed_)
        return;
    begin();
    completed_ = true;
    raise(100);
}

void ProgressReporter::raise(std::int16_t percent)
{
    percent_ = percent;
    if (sink_)
        sink_(done_, total_, percent);
}

}  // namespace quindo::engine
