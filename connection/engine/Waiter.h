#pragma once

#include <atomic>
#include <chrono>

#include "core/FileDescriptor.h"

namespace quindo::engine {

// Every network wait of a session goes through here: poll(2) on the socket
// beside a wake-up descriptor, so that a stop asked from the window thread
// (cancel, or the window closing) ends any wait at once, whatever the server
// does. The flags are read by the session's worker; requests come from any thread.
class Waiter {
public:
    using Clock = std::chrono::steady_clock;
    enum class Wait { Ready, TimedOut, Stopped };

    Waiter();

    // Waits until fd has one of events (POLLIN, POLLOUT) or until deadline.
    // Returns Stopped once a close is asked, or a cancel when cancellable
    // (the abort exchange that follows a cancel must itself still run).
    Wait waitFor(int fd, short events, Clock::time_point deadline, bool cancellable = true);

    // Any thread.
    void requestCancel();
    void requestClose();
    // At the start of each call, before the worker runs it.
    void clear();

    bool cancelled() const { return cancel_.load(std::memory_order_relaxed) || closing(); }
    bool closing() const { return close_.load(std::memory_order_relaxed); }

private:
    void wake();
    void drain();

    UniqueFd wake_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> close_{false};
};

}  // namespace quindo::engine
