#include "connection/engine/ControlConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

namespace {

// How long a reply to a command that went out in one write behind another
// is waited for before the server is taken for one that dropped it: such a
// server answers the first command of a read at once and the rest never. A
// server that did read the command has it already and answers it in a few
// milliseconds (a loaded one within a second); three seconds leave a margin,
// and keep the first login to a server that drops them (one such wait, then a
// new login one command at a time) well under ten seconds.
constexpr std::chrono::seconds TogetherReplyWait{3};

std::string shownLine(const std::string& line)
{
    return line.starts_with("PASS") ? "PASS" : line;
}

// A reply the server sends about an abort: one more of them than RFC 959 asks
// for may come before the NOOP's 200 (some servers answer the data command twice).
bool answersAnAbort(const Reply& reply)
{
    return reply.code == 225 || reply.code == 226 || reply.code == 426;
}

}  // namespace

void ControlConnection::open(UniqueFd fd)
{
    link_ = Transport(std::move(fd));
    reader_ = ReplyReader{};
    forget();
    lostTogether_ = false;
    sentAny_ = false;
}

void ControlConnection::close()
{
    link_.reset();
    reader_ = ReplyReader{};
    forget();
}

void ControlConnection::forget()
{
    owed_.clear();
    held_.clear();
    ahead_.clear();
    aheadReplies_.clear();
    answered_.clear();
}

void ControlConnection::sendAhead(const std::string& line)
{
    ahead_.push_back(Owed{.line = line, .shown = shownLine(line), .answer = Answer::SetAside});
}

std::optional<Reply> ControlConnection::takeAheadReply()
{
    if (aheadReplies_.empty())
        return std::nullopt;
    Reply reply = std::move(aheadReplies_.front().second);
    aheadReplies_.pop_front();
    return reply;
}

void ControlConnection::send(std::vector<Command> commands, Deadline deadline, bool cancellable)
{
    if (!link_)
        throw FtpFailure(FtpError::NotConnected, "not connected");
    // Replies left over from commands sent ahead earlier belong to no one now.
    if (!ahead_.empty())
        aheadReplies_.clear();
    std::vector<Owed> batch = std::exchange(ahead_, {});
    for (auto& command : commands)
        batch.push_back(Owed{.line = command.line, .shown = shownLine(command.line), .answer = command.answer});
    if (batch.empty())
        return;
    // Commands held back were never sent: the server owes nothing for them.
    const std::string& first = commands.empty() ? std::string() : commands.front().line;
    if ((first == "ABOR" || first == "QUIT") && !held_.empty()) {
        trace::note("control", std::to_string(held_.size()) + " command(s) held back are dropped unsent");
        held_.clear();
    }
    const std::size_t now = oneAtATime_ ? (held_.empty() ? 1 : 0) : batch.size();
    std::string together;
    for (std::size_t i = 0; i < batch.size() && now > 1; ++i)
        together += (i > 0 ? ", " : "") + batch[i].shown;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i > 0)
            batch[i].write = together;
        held_.push_back(std::move(batch[i]));
    }
    write(now, deadline, cancellable);
}

// Writes the first count commands held, in one write.
void ControlConnection::write(std::size_t count, Deadline deadline, bool cancellable)
{
    std::string wire;
    std::string shown;
    for (; count > 0 && !held_.empty(); --count) {
        wire += held_.front().line + "\r\n";
        shown = held_.front().shown;
        owed_.push_back(std::move(held_.front()));
        held_.pop_front();
    }
    if (wire.empty())
        return;
    sentAny_ = true;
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
    // Each reply gets the whole allowance from the one before it: a server
    // slow on every command answers a pipelined write in as long as it would
    // answer the commands one at a time.
    const auto allowance = deadline - Waiter::Clock::now();
    Reply reply;
    for (;;) {
        const Answer answer = readOneReply(deadline, cancellable, reply);
        if (answer == Answer::Awaited)
            return reply;
        if (answer == Answer::SetAside && reply.kind() != 1)
            aheadReplies_.emplace_back(answered_, reply);
        deadline = Waiter::Clock::now() + allowance;
    }
}

bool ControlConnection::awaiting() const
{
    const auto isAwaited = [](const Owed& owed) { return owed.answer == Answer::Awaited; };
    return std::any_of(owed_.begin(), owed_.end(), isAwaited) || std::any_of(held_.begin(), held_.end(), isAwaited);
}

// What is waited for, and what else the server still owes, for error descriptions.
std::string ControlConnection::awaited() const
{
    const auto expected =
        std::find_if(owed_.begin(), owed_.end(), [](const Owed& owed) { return owed.answer != Answer::Swept; });
    if (expected == owed_.end())
        return sentAny_ ? "a reply" : "the greeting";
    // A server that skipped a reply has its next one taken for the skipped
    // one: which reply of a pipelined write is missing cannot be told.
    std::string text =
        expected->write.empty() ? "the reply to " + expected->shown : "the replies to " + expected->write;
    if (owed_.size() + held_.size() > 1) {
        std::string all;
        for (const auto* queue : {&owed_, &held_}) {
            for (const Owed& owed : *queue)
                all += (all.empty() ? "" : ", ") + owed.shown;
        }
        text += " (owed: " + all + ")";
    }
    return text;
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

ControlConnection::Answer ControlConnection::readOneReply(Deadline deadline, bool cancellable, Reply& reply)
{
    // A swept NOOP may never be answered: the reply comes for the command behind it.
    const auto expected =
        std::find_if(owed_.begin(), owed_.end(), [](const Owed& owed) { return owed.answer != Answer::Swept; });
    const bool together = expected != owed_.end() && !expected->write.empty() && !expected->heard;
    const Deadline shortDeadline = together ? std::min(deadline, Waiter::Clock::now() + TogetherReplyWait) : deadline;
    reply = receive(deadline, shortDeadline, cancellable);
    if (sweep(reply))
        return Answer::Swept;
    if (owed_.empty()) {
        answered_ = sentAny_ ? "no command" : "the greeting";
        return Answer::Awaited;
    }
    Owed& front = owed_.front();
    answered_ = front.shown;
    if (reply.code == 200 && front.line == "ABOR") {
        // ABOR is never answered 200: that is the NOOP swept behind it, from a
        // server that gave the data command and ABOR one reply between them.
        for (bool swept = false; !owed_.empty() && !swept; owed_.pop_front())
            swept = owed_.front().answer == Answer::Swept;
        return Answer::Awaited;
    }
    const Answer answer = front.answer;
    if (reply.kind() == 1) {
        front.heard = true;
        return answer;
    }
    owed_.pop_front();
    if (owed_.empty() && !held_.empty())
        write(1, deadline, cancellable);
    return answer;
}

// A NOOP swept behind ABOR at the head of the queue: true when the reply is
// its 200, or the one stray reply about the abort allowed before it. A reply
// of any other kind shows that the server dropped the NOOP: it owes nothing for it.
bool ControlConnection::sweep(const Reply& reply)
{
    while (!owed_.empty() && owed_.front().answer == Answer::Swept) {
        answered_ = owed_.front().shown;
        if (reply.code == 200) {
            owed_.pop_front();
            return true;
        }
        if (answersAnAbort(reply)) {
            // More than one is a server that keeps answering, or a reply of ours gone astray: out of step.
            if (std::exchange(owed_.front().heard, true))
                lose("the server keeps answering the abort", reply.text);
            return true;
        }
        trace::note("control", "no reply to " + answered_ + ": the server dropped it");
        owed_.pop_front();
    }
    return false;
}

Reply ControlConnection::receive(Deadline deadline, Deadline shortDeadline, bool cancellable)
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
            const auto wait = waiter_.waitFor(link_.fd(), link_.waitEvents(), shortDeadline, cancellable);
            if (wait == Waiter::Wait::Stopped) {
                throw FtpFailure(FtpError::Cancelled, "stopped waiting for " + awaited());
            }
            if (wait == Waiter::Wait::TimedOut) {
                std::string what = "timed out waiting for " + awaited();
                if (shortDeadline < deadline) {
                    lostTogether_ = true;
                    what += ", sent in one write behind another command: the server seems to read one command "
                            "at a time";
                }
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
    send(line, deadline);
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
        throw FtpFailure(FtpError::CommandRefused, "the server refused " + answered_, reply.text);
    throw FtpFailure(FtpError::BadReply, "unexpected reply to " + answered_, reply.text);
}

}  // namespace quindo::engine
