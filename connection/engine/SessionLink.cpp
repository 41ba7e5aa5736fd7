/*
 * Two control-connection steps of a session, each bounded by the reply deadline: switching the
 * transfer type only when it differs, and asking a file's size.
 */
#include "connection/engine/SessionLink.h"

#include "connection/engine/ReplyParsing.h"

namespace quindo::engine {

void SessionLink::setType(char type)
{
    if (traits.type == type)
        return;
    // Cleared first, so that a TYPE command that throws leaves the type unknown, and the next call
    // sends it again.
    traits.type = 0;
    const Reply reply = control.command(std::string("TYPE ") + type, replyDeadline());
    if (reply.kind() != 2)
        control.refused(reply);
    traits.type = type;
}

std::int64_t SessionLink::remoteSize(const std::string& name)
{
    const Reply reply = control.command("SIZE " + name, replyDeadline());
    if (reply.code != 213)
        return -1;
    return parseSizeReply(reply.text).value_or(-1);
}

}  // namespace quindo::engine
