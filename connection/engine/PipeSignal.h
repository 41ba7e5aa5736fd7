#pragma once

#include <signal.h>

namespace quindo::engine {

// OpenSSL writes with write(2), not send(MSG_NOSIGNAL): a peer that has gone
// would raise SIGPIPE, and that ends the program. These keep it from being delivered.

// For the rest of the calling thread's life (the session's worker): every
// TLS call on it is then covered at no cost; a SIGPIPE it raises stays
// pending on it, and the failed write comes back as an error.
void holdPipeSignalForThisThread();

// For one TLS call on a thread that does not hold SIGPIPE for good: held
// back for the call, and one it caused is taken off again. Costs four
// system calls, hence the worker's lasting hold (about a tenth of a TLS
// download's CPU otherwise, one guard per read).
class QuietPipe {
public:
    QuietPipe();
    ~QuietPipe();
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    bool active_ = false;
    sigset_t pipe_{};
    sigset_t previous_{};
    bool alreadyPending_ = false;
};

}  // namespace quindo::engine
