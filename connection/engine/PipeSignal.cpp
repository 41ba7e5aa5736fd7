/*
 * Keeps SIGPIPE from ending the program. It is either blocked on the calling thread for good, or
 * blocked by each QuietPipe for its own scope. When the scope ends, a SIGPIPE raised inside it is
 * taken off and the earlier mask is restored. Once a thread holds it for good, QuietPipe does
 * nothing there.
 */
#include "connection/engine/PipeSignal.h"

#include <pthread.h>

#include <ctime>

namespace quindo::engine {

namespace {

thread_local bool heldForGood = false;

sigset_t pipeOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

}  // namespace

void holdPipeSignalForThisThread()
{
    const sigset_t pipe = pipeOnly();
    heldForGood = pthread_sigmask(SIG_BLOCK, &pipe, nullptr) == 0;
}

QuietPipe::QuietPipe()
{
    if (heldForGood)
        return;
    active_ = true;
    pipe_ = pipeOnly();
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
}

QuietPipe::~QuietPipe()
{
    if (!active_)
        return;
    sigset_t pending;
    sigpending(&pending);
    if (!alreadyPending_ && sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{0, 0};
        // A zero timeout makes the wait only take the pending signal off, never block.
        sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace quindo::engine
