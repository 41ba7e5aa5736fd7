#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "connection/engine/BegunDownload.h"
#include "connection/engine/ControlConnection.h"
#include "connection/engine/DataConnection.h"
#include "connection/engine/FtpSettings.h"
#include "connection/engine/ListedEntries.h"
#include "connection/engine/ServerTraits.h"
#include "connection/engine/Waiter.h"

namespace quindo::engine {

// The session's side of its transfers: the connections, the limits, what is
// known of the server and of the working directory's files, and a download
// already begun. The session owns all of it and keeps it from call to call;
// a transfer (Download) keeps its own state apart, as curl keeps a
// transfer's state apart from its connection's. Worker only.
struct SessionLink {
    Waiter& waiter;
    const FtpSettings& settings;
    ControlConnection& control;
    DataConnection& data;
    ServerTraits& traits;
    // The last complete listing of the working directory.
    ListedEntries& listed;
    // The next download of a batch, begun behind the last transfer's final
    // reply: the server holds its RETR until the next call carries it on or
    // withdraws it.
    std::optional<BegunDownload> begun{};

    // The deadline of a step that starts now.
    Waiter::Clock::time_point replyDeadline() const { return Waiter::Clock::now() + settings.replyTimeout; }
    // TYPE, unless the server is in that type already.
    void setType(char type);
    // SIZE's answer; -1 when the server gives none.
    std::int64_t remoteSize(const std::string& name);
};

}  // namespace quindo::engine
