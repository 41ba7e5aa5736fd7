#include "connection/engine/ProgressReporter.h"

#include <algorithm>

namespace quindo::engine {

ProgressReporter::ProgressReporter(Sink sink, std::int64_t total) : sink_(std::move(sink)), total_(total)
{
    raise(0);
}

void ProgressReporter::advance(std::int64_t done)
{
    done_ = done;
    if (completed_ || total_ <= 0)
        return;
    const std::int64_t whole = std::min<std::int64_t>(done, total_) * 100 / total_;
    const auto percent = static_cast<std::int16_t>(std::min<std::int64_t>(whole, 99));
    if (percent != percent_)
        raise(percent);
}

void ProgressReporter::complete()
{
    if (completed_)
        return;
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
