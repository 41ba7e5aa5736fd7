/*
 * Waits on one socket with poll, in slices that end at the deadline or when the hook is next due,
 * running the hook between slices and checking for a stop around it; pace() runs the same timed
 * hook from busy loops.
 */
#include "connection/engine/EventSlices.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace quindo::engine {

void EventSlices::pace() {
    if (Clock::now() - lastHook_ >= interval_) runHook();
}

EventSlices::Wait EventSlices::waitFor(int fd, short events, Clock::time_point deadline, bool stoppable) {
    for (;;) {
        if (stoppable && stopRequested_) return Wait::Stopped;
        auto now = Clock::now();
        const auto due = lastHook_ + interval_;
        if (now >= due) {
            runHook();
            if (stoppable && stopRequested_) return Wait::Stopped;
            now = Clock::now();
        }
        if (now >= deadline) return Wait::TimedOut;
        const auto until = std::min(deadline, lastHook_ + interval_);
        // Rounding up keeps a remainder under a millisecond from becoming a zero-timeout poll that
        // spins until the hook is due.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(ms, 0)));
        if (n > 0) return Wait::Ready;
        if (n < 0 && errno != EINTR) return Wait::Ready;  // let the caller's I/O call report the error
    }
}

void EventSlices::runHook() {
    if (hook_) hook_();
    lastHook_ = Clock::now();
}

}  // namespace quindo::engine
