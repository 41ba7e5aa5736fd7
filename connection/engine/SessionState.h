#pragma once

#include <string_view>

namespace quindo::engine {

// Where a session stands; changed only by FtpSession::setState().
enum class SessionState {
    Disconnected,  // no control connection
    Connecting,    // Connect() is resolving, connecting or logging in
    Idle,          // logged in, the control connection waits for a command
    Listing,       // LIST or NLST answered 1xx: lines are read until CloseListing()
    Transferring,  // GetFile or PutFile under way, from its first command to its final reply
};

// The state's name as the trace shows it.
constexpr std::string_view stateName(SessionState state)
{
    switch (state) {
    case SessionState::Disconnected: return "Disconnected";
    case SessionState::Connecting: return "Connecting";
    case SessionState::Idle: return "Idle";
    case SessionState::Listing: return "Listing";
    case SessionState::Transferring: return "Transferring";
    }
    return "?";
}

}  // namespace quindo::engine
