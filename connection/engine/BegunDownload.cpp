/*
 * Sends a batch's next download ahead of time and later either carries it on or withdraws it. The
 * session's control and data parts do the sending and reading.
 */
#include "connection/engine/BegunDownload.h"

#include <utility>
#include <vector>

#include "connection/engine/SessionLink.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

BegunDownload BegunDownload::send(SessionLink& session, const std::string& name, bool timed)
{
    // Everything goes out in one send, in this order, so the replies come back in the same order:
    // MDTM, then EPSV, then RETR.
    std::vector<ControlConnection::Command> lines;
    if (timed)
        lines.push_back({"MDTM " + name});
    lines.push_back({"EPSV"});
    lines.push_back({"RETR " + name});
    session.control.send(std::move(lines), session.replyDeadline());
    return BegunDownload(name, timed);
}

Reply BegunDownload::carryOn(SessionLink& session, Transport& data, std::optional<Reply>& timeReply) const
{
    // MDTM's reply comes before EPSV's, so it must be read first.
    if (timed_)
        timeReply = session.control.readReply(session.replyDeadline());
    return session.data.startSent(data, "RETR", name_);
}

void BegunDownload::withdraw(SessionLink& session) const
{
    // A closed control connection leaves nothing to abort.
    if (!session.control.isOpen())
        return;
    trace::note("download", "the one sent ahead is withdrawn");
    session.data.withdraw(timed_, "RETR " + name_);
}

}  // namespace quindo::engine
