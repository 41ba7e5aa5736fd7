#pragma once

#include <functional>
#include <string>

#include "connection/engine/CallRunner.h"
#include "connection/engine/ControlConnection.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/Upload.h"
#include "connection/engine/Waiter.h"

namespace quindo::engine {

// What the running operation may still do about a lost session. Servers
// close idle sessions (most after 5 to 15 minutes, with or without a 421),
// and long downloads break half-way: an operation that finds its session
// closed by the server logs in again once and runs again; a binary download
// that broke resumes once where it broke. Set as each operation begins.
struct SessionRecovery {
    bool allowed = false;                // one retry per operation, and only for a session that was open
    bool sentData = false;               // an upload sent bytes: the server's partial file cannot be trusted
    std::string directory;               // where the session stood when the operation began
    std::function<void(bool)> announce;  // OnFtpReconnecting as the call began
    PartialUpload partialUpload;         // the temporary file an upload goes on with after a new login

    static bool sessionLost(const FtpFailure& failure, const ControlConnection& control);
    // Uses up the operation's one retry; false when there is none left or the user stopped.
    bool takeRetry(const Waiter& waiter);
    // OnFtpReconnecting on the calling thread, when the call has a handler.
    void announceReconnection(CallRunner& runner, bool reconnecting) const;
};

}  // namespace quindo::engine
