#include "connection/engine/ControlConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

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
    aheadQueued_.clear();
    aheadSent_.clear();
    aheadReplies_.clear();
    batch_.clear();
}

void ControlConnection::sendAhead(const std::string& line)
{
    ahead_ += line + "\r\n";
    aheadQueued_.push_back(line);
}

std::optional<Reply> ControlConnection::takeAheadReply()
{
    if (aheadReplies_.empty())
        return std::nullopt;
    Reply reply = std::move(aheadReplies_.front().second);
    aheadReplies_.pop_front();
    return reply;
}

void ControlConnection::send(const std::string& line, const std::string& shown, Deadline deadline, bool cancellable)
{
    sendWire(line + "\r\n", shown, deadline, cancellable);
}

void ControlConnection::sendPair(const std::string& first, const std::string& second, const std::string& shown,
                                 Deadline deadline)
{
    sendWire(first + "\r\n" + second + "\r\n", shown, deadline, true);
}

void ControlConnection::sendBehind(const std::vector<std::string>& lines, Deadline deadline)
{
    std::string wire;
    for (const auto& line : lines)
        wire += line + "\r\n";
    const std::string awaitedCommand = lastCommand_;
    const std::string awaitedBatch = batch_;
    sendWire(wire, lines.back(), deadline, true);
    lastCommand_ = awaitedCommand;
    batch_ = awaitedBatch;
}

void ControlConnection::sendWire(const std::string& wire, const std::string& shown, Deadline deadline, bool cancellable)
{
    if (!link_)
        throw FtpFailure(FtpError::NotConnected, "not connected");
    lastCommand_ = shown;
    batch_.clear();
    std::string all = wire;
    if (!ahead_.empty()) {
        // Replies left over from commands sent ahead earlier belong to no one now.
        aheadReplies_.clear();
        for (const auto& line : aheadQueued_)
            batch_ += line + ", ";
        batch_ += shown;
        aheadSent_ = std::exchange(aheadQueued_, {});
        all = std::exchange(ahead_, {}) + wire;
    }
    // Every line of the write, the commands sent ahead of this one included.
    trace::sent(all);
    std::size_t sent = 0;
    while (sent < all.size()) {
        const auto n = link_.send(all.data() + sent, all.size() - sent);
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
    if (!aheadSent_.empty()) {
        // Each reply of the write gets the whole allowance from the one before
        // it: a server slow on every command answers a pipelined write in as
        // long as it would answer the commands one at a time.
        const auto allowance = deadline - Waiter::Clock::now();
        // Error descriptions name the command whose reply is awaited.
        const std::string shown = lastCommand_;
        do {
            lastCommand_ = aheadSent_.front();
            aheadReplies_.emplace_back(lastCommand_, readOneReply(Waiter::Clock::now() + allowance, cancellable));
            aheadSent_.pop_front();
        } while (!aheadSent_.empty());
        lastCommand_ = shown;
        deadline = Waiter::Clock::now() + allowance;
    }
    return readOneReply(deadline, cancellable);
}

// A server that skipped a reply has its next one taken for the skipped one:
// which reply of a pipelined write is missing cannot be told.
std::string ControlConnection::awaited() const
{
    return batch_.empty() ? "the reply to " + lastCommand_ : "the replies to " + batch_;
}

void ControlConnection::expectAheadPositive()
{
    if (aheadReplies_.empty())
        throw FtpFailure(FtpError::BadReply, "no reply to a command sent ahead");
    const std::string command = aheadReplies_.front().first;
    const auto reply = takeAheadReply();
    if (reply->kind() == 4 || reply->kind() == 5)
        throw FtpFailure(FtpError::CommandRefused, "the server refused " + command, reply->text);
    if (reply->kind() != 2)
        throw FtpFailure(FtpError::BadReply, "unexpected reply to " + command, reply->text);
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
            lose("the server closed the connection (waiting for " + awaited() + ")");
        } else if (errno == EAGAIN || errno == EINTR) {
            const auto wait = waiter_.waitFor(link_.fd(), link_.waitEvents(), deadline, cancellable);
            if (wait == Waiter::Wait::Stopped) {
                throw FtpFailure(FtpError::Cancelled, "stopped waiting for " + awaited());
            }
            if (wait == Waiter::Wait::TimedOut) {
                const std::string what = "timed out waiting for " + awaited();
                close();
                throw FtpFailure(FtpError::TimedOut, what);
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
    // A line that came behind the 234 in the clear would be read, once
    // encrypted, as the reply to the next command (the STARTTLS injection):
    // only a broken server or someone on the path sends one.
    if (!reader_.empty()) {
        close();
        throw FtpFailure(FtpError::TlsHandshakeFailed,
                         "the server sent more than its reply to AUTH TLS before the TLS handshake");
    }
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
