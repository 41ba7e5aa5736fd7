#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "connection/engine/SessionState.h"

namespace quindo::engine {

// What the calling thread may read of a session while its worker runs. Only
// the worker writes it (FtpSession); the component's front reads it.
class SessionSnapshot {
public:
    SessionState state() const { return state_; }
    void setState(SessionState state) { state_ = state; }

    // PROT P accepted: the control connection and every data connection run under TLS.
    bool encrypted() const { return encrypted_; }
    void setEncrypted(bool encrypted) { encrypted_ = encrypted; }

    // A new login after the server closed the session is under way: a cancel stops it too.
    bool reconnecting() const { return reconnecting_; }
    void setReconnecting(bool reconnecting) { reconnecting_ = reconnecting; }

    std::string remoteDirectory() const;
    void setRemoteDirectory(std::string path);

private:
    std::atomic<SessionState> state_{SessionState::Disconnected};
    std::atomic<bool> encrypted_{false};
    std::atomic<bool> reconnecting_{false};
    mutable std::mutex directoryMutex_;
    std::string remoteDirectory_;
};

}  // namespace quindo::engine
