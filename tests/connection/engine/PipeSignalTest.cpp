// SIGPIPE from a write to a connection the peer has closed must come back as
// an error, never end the program: on the session's worker for good, on any
// other thread for one guarded call.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "connection/engine/CallRunner.h"
#include "connection/engine/PipeSignal.h"

namespace quindo::testing {
namespace {

bool pipeBlocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

bool pipePending()
{
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

// A write(2), as OpenSSL makes it, to a socket whose peer is gone; the errno it failed with.
int writeToClosedPeer()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return -1;
    ::close(pair[1]);
    const char byte = 'x';
    const auto written = ::write(pair[0], &byte, 1);
    const int error = written < 0 ? errno : 0;
    ::close(pair[0]);
    return error;
}

TEST(PipeSignal, TheWorkerHoldsItForGoodAndTheCallerKeepsItsMask)
{
    ASSERT_FALSE(pipeBlocked());
    engine::CallRunner runner(std::chrono::milliseconds(50));
    bool blockedOnWorker = false;
    int error = 0;
    runner.run([&] {
        blockedOnWorker = pipeBlocked();
        error = writeToClosedPeer();
    });
    EXPECT_TRUE(blockedOnWorker);
    EXPECT_EQ(error, EPIPE);
    EXPECT_FALSE(pipeBlocked());
}

TEST(PipeSignal, OneGuardedCallElsewhereFailsQuietlyAndLeavesNothingBehind)
{
    ASSERT_FALSE(pipeBlocked());
    int error = 0;
    {
        const engine::QuietPipe quiet;
        error = writeToClosedPeer();
    }
    EXPECT_EQ(error, EPIPE);
    EXPECT_FALSE(pipePending());
    EXPECT_FALSE(pipeBlocked());
}

}  // namespace
}  // namespace quindo::testing
