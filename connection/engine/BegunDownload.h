#pragma once

#include <optional>
#include <string>
#include <utility>

#include "connection/engine/ReplyReader.h"
#include "connection/engine/Transport.h"

namespace quindo::engine {

struct SessionLink;

// A batch's next download, begun behind the last transfer's final reply:
// its MDTM (when timed), EPSV and RETR went out, the server answers MDTM and
// EPSV and then holds RETR for its data connection. A binary download of that
// very name carries it on; any other call withdraws it.
class BegunDownload {
public:
    // Sends the download's commands now, to be answered behind the reply awaited.
    static BegunDownload send(SessionLink& session, const std::string& name, bool timed);

    bool carriedOnBy(const std::string& name, bool binary) const { return binary && name == name_; }
    // MDTM went out with it.
    bool timed() const { return timed_; }
    // MDTM's reply (when timed) into timeReply, then the data connection and RETR's 1xx.
    Reply carryOn(SessionLink& session, Transport& data, std::optional<Reply>& timeReply) const;
    // Started, then aborted, every reply read; a server that does not let go
    // of it gets the session closed, and the next operation logs in again.
    void withdraw(SessionLink& session) const;

private:
    BegunDownload(std::string name, bool timed) : name_(std::move(name)), timed_(timed) { }

    std::string name_;
    bool timed_ = false;
};

}  // namespace quindo::engine
