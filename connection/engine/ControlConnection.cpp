#include "connection/engine/ControlConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

void ControlConnection::open(UniqueFd fd)
{
    link_ = Transport(std::move(fd));
    reader_ = ReplyReader{};
    dropAhead();
    lastCommand_ = "the greeting";
}

void ControlConnection::close()
{
    link_.reset();
    reader_ = ReplyReader{};
    dropAhead();
}

void ControlConnection::dropAhead()
{
    ahead_.clear();
    aheadSent_ = false;
    aheadReply_.reset();
}

void ControlConnection::send(const std::string& line, const std::string& shown, Deadline deadline, bool cancellable)
{
    sendWire(line + "\r\n", shown, deadline, cancellable);
}

void ControlConnection::sendPair(const std::string& first, const std::string& second, Deadline deadline)
{
    sendWire(first + "\r\n" + second + "\r\n", second, deadline, true);
}

void ControlConnection::sendWire(const std::string& wire, const std::string& shown, Deadline deadline, bool cancellable)
{
    if (!link_)
        throw FtpFailure(FtpError::NotConnected, "not connected");
    lastCommand_ = shown;
    if (!ahead_.empty()) {
        aheadSent_ = true;
        sendWire(std::exchange(ahead_, {}) + wire, shown, deadline, cancellable);
        return;
    }
    trace::sent(wire);
    std::size_t sent = 0;
    while (sent < wire.size()) {
        const auto n = link_.send(wire.data() + sent, wire.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            const auto wait = waiter_.waitFor(link_.fd(), link_.waitEvents(), deadline, cancellable);
            if (wait == Waiter::Wait::Stopped)
                throw FtpFailure(FtpError::Cancelled, "stopped while sending " + shown);
            if (wait == Waiter::Wait::TimedOut) {
                close();
                throw FtpFailure(FtpError::TimedOut, "timed out sending " + shown);
            }
        } else {
            lose("the control connection broke while sending " + shown + ": " + link_.errorText());
        }
    }
}

Reply ControlConnection::readReply(Deadline deadline, bool cancellable)
{
    if (aheadSent_) {
        aheadReply_ = readOneReply(deadline, cancellable);
        aheadSent_ = false;
    }
    return readOneReply(deadline, cancellable);
}

Reply ControlConnection::readOneReply(Deadline deadline, bool cancellable)
{
    if (!link_)
        throw FtpFailure(FtpError::NotConnected, "not connected");
    char buffer[4096];
    while (!reader_.hasReply()) {
        const auto n = link_.receive(buffer, sizeof buffer);
        if (n > 0) {
            try {
                reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            } catch (const FtpFailure&) {
                close();
                throw;
            }
        } else if (n == 0) {
            lose("the server closed the connection (waiting for the reply to " + lastCommand_ + ")");
        } else if (errno == EAGAIN || errno == EINTR) {
            const auto wait = waiter_.waitFor(link_.fd(), link_.waitEvents(), deadline, cancellable);
            if (wait == Waiter::Wait::Stopped) {
                throw FtpFailure(FtpError::Cancelled, "stopped waiting for the reply to " + lastCommand_);
            }
            if (wait == Waiter::Wait::TimedOut) {
                close();
                throw FtpFailure(FtpError::TimedOut, "timed out waiting for the reply to " + lastCommand_);
            }
        } else {
            lose("the control connection broke: " + link_.errorText());
        }
    }
    Reply reply = reader_.takeReply();
    trace::received(reply.text);
    if (reply.code == 421)
        lose("the server ended the session", reply.text);
    return reply;
}

void ControlConnection::startTls(const TlsContext& context, const std::string& host, Deadline deadline)
{
    try {
        link_.startTls(context, host, nullptr, waiter_, deadline, true);
    } catch (const FtpFailure&) {
        close();
        throw;
    }
}

void ControlConnection::finishSending()
{
    if (!link_)
        return;
    link_.closeNotify();
    ::shutdown(link_.fd(), SHUT_WR);
}

void ControlConnection::lose(const std::string& why, const std::string& reply)
{
    close();
    throw FtpFailure(lostCode_ ? lostCode_ : FtpError::NotConnected, why, reply);
}

Reply ControlConnection::command(const std::string& line, Deadline deadline)
{
    send(line, line, deadline);
    return readReply(deadline);
}

Reply ControlConnection::finalReply(Deadline deadline)
{
    Reply reply = readReply(deadline);
    while (reply.kind() == 1)
        reply = readReply(deadline);
    return reply;
}

void ControlConnection::refused(const Reply& reply) const
{
    if (reply.kind() == 4 || reply.kind() == 5)
        throw FtpFailure(FtpError::CommandRefused, "the server refused " + lastCommand_, reply.text);
    throw FtpFailure(FtpError::BadReply, "unexpected reply to " + lastCommand_, reply.text);
}

}  // namespace quindo::engine
