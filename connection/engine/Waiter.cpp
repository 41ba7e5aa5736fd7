#include "connection/engine/Waiter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace quindo::engine {

Waiter::Waiter() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (!wake_)
        throw std::system_error(errno, std::generic_category(), "cannot create the session's wake-up descriptor");
}

Waiter::Wait Waiter::waitFor(int fd, short events, Clock::time_point deadline, bool cancellable)
{
    for (;;) {
        if (closing() || (cancellable && cancel_.load(std::memory_order_relaxed)))
            return Wait::Stopped;
        const auto now = Clock::now();
        if (now >= deadline)
            return Wait::TimedOut;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd p[2] = {{fd, events, 0}, {wake_.get(), POLLIN, 0}};
        const int n = ::poll(p, 2, static_cast<int>(std::min<std::int64_t>(ms, 1 << 30)));
        if (n < 0 && errno != EINTR)
            return Wait::Ready;  // let the caller's I/O call report the error
        if (n > 0 && p[0].revents != 0)
            return Wait::Ready;
        // Woken: the flags are read again at the top. Drained so that a cancel
        // already seen does not keep waking the abort exchange that follows it.
        if (n > 0)
            drain();
    }
}

void Waiter::requestCancel()
{
    cancel_.store(true, std::memory_order_relaxed);
    wake();
}

void Waiter::requestClose()
{
    close_.store(true, std::memory_order_relaxed);
    wake();
}

void Waiter::clear()
{
    cancel_.store(false, std::memory_order_relaxed);
    close_.store(false, std::memory_order_relaxed);
    drain();
}

void Waiter::drain()
{
    std::uint64_t count = 0;
    while (::read(wake_.get(), &count, sizeof count) > 0) { }
}

void Waiter::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
}

}  // namespace quindo::engine
