#pragma once

#include <chrono>
#include <functional>

namespace quindo::engine {

// Lets the program's pending window events run while a call waits on the
// network. The hook runs on a time basis (at most once per interval) so that
// a fast transfer is not slowed by it, and at least once per interval while
// a wait would block. A stop request (the cancel buttons, called from the
// hook) makes stoppable waits return at once.
class EventSlices {
public:
    using Clock = std::chrono::steady_clock;
    enum class Wait { Ready, TimedOut, Stopped };

    explicit EventSlices(std::chrono::milliseconds interval) : interval_(interval) {}

    void setHook(std::function<void()> hook) { hook_ = std::move(hook); }
    void setInterval(std::chrono::milliseconds interval) { interval_ = interval; }

    // Runs the hook when an interval has passed since it last ran.
    void pace();

    // Waits until fd has one of events (POLLIN, POLLOUT) or until deadline.
    // A stoppable wait returns Stopped as soon as a stop is requested.
    Wait waitFor(int fd, short events, Clock::time_point deadline, bool stoppable);

    void requestStop() { stopRequested_ = true; }
    void clearStop() { stopRequested_ = false; }
    bool stopRequested() const { return stopRequested_; }

private:
    void runHook();

    std::function<void()> hook_;
    std::chrono::milliseconds interval_;
    Clock::time_point lastHook_{};
    bool stopRequested_ = false;
};

}  // namespace quindo::engine
