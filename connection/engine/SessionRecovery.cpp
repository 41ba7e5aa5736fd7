#include "connection/engine/SessionRecovery.h"

#include <new>

#include "connection/api/FtpErrorCodes.h"

namespace quindo::engine {

// ControlConnection turns a 421 or a closed connection into NotConnected and
// closes its side; a time-out is not a lost session (the server may still be
// busy, and a second try would wait as long again), unless the reply lost
// answers a command sent in one write with another: one at a time, it comes.
bool SessionRecovery::sessionLost(const FtpFailure& failure, const ControlConnection& control)
{
    if (control.isOpen())
        return false;
    return failure.code() == FtpError::NotConnected
        || (failure.code() == FtpError::TimedOut && control.lostReplySentTogether() && !control.oneAtATime());
}

bool SessionRecovery::takeRetry(const Waiter& waiter)
{
    if (!allowed || waiter.cancelled())
        return false;
    allowed = false;
    return true;
}

void SessionRecovery::announceReconnection(CallRunner& runner, bool reconnecting) const
{
    if (!announce)
        return;
    try {
        runner.post([handler = announce, reconnecting] { handler(reconnecting); });
    } catch (const std::bad_alloc&) {
        // The status line is a courtesy; the operation goes on without it.
    }
}

}  // namespace quindo::engine
