#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connection/engine/ReplyReader.h"
#include "connection/engine/Socket.h"
#include "connection/engine/Transport.h"
#include "connection/engine/Waiter.h"

namespace quindo::engine {

// The control connection: commands out, replies in. Every reply of the
// session is read here, so a 421 or a closed connection is handled once,
// wherever it arrives: the connection is closed and FtpFailure(lostCode) thrown.
//
// One queue holds what the server still owes: each command sent and not yet
// finally answered, in order. Every reply read is matched to the command at
// its head (a 1xx leaves it there), so an error always names the command the
// reply answers, and a time-out tells what else the server still owes.
//
// Every wait ends at an absolute deadline that the caller sets once for the
// reply it awaits, so a server that keeps talking without answering (1xx
// after 1xx) cannot stretch it; the replies set aside or swept before it get
// as long each (readReply()). A stop from the Waiter throws
// FtpFailure(Cancelled) and leaves the connection open.
class ControlConnection {
public:
    using Deadline = Waiter::Clock::time_point;

    // What a command's reply is for.
    enum class Answer {
        Awaited,   // returned by readReply() to the caller
        SetAside,  // read on the way to the next awaited reply, kept for takeAheadReply()
        Swept,     // a NOOP behind ABOR: its 200 is read and dropped whenever it comes, and a
                   // server that drops the NOOP itself (Pure-FTPd) is not waited for
    };
    struct Command {
        std::string line;
        Answer answer = Answer::Awaited;
    };

    explicit ControlConnection(Waiter& waiter) : waiter_(waiter) { }

    void open(UniqueFd fd);
    void close();
    bool isOpen() const { return static_cast<bool>(link_); }
    int fd() const { return link_.fd(); }

    // Upgrades the connection to TLS (after 234 to AUTH TLS), the handshake
    // ending no later than deadline. Throws FtpFailure as Transport::startTls.
    void startTls(const TlsContext& context, const std::string& host, Deadline deadline);
    bool encrypted() const { return link_.encrypted(); }
    const TlsChannel* tls() const { return link_.tls(); }
    // After QUIT: close_notify when encrypted, then the end of our sending side.
    void finishSending();

    // The code thrown when the server ends the session: ConnectionRefused
    // while logging in, NotConnected afterwards.
    void setLostCode(std::int16_t code) { lostCode_ = code; }

    // One command at a time: every command waits for the reply to the one
    // before it. For a server, or a router's FTP helper on the path, that
    // reads one command, answers it and drops whatever else came in that read.
    void setOneAtATime(bool on) { oneAtATime_ = on; }
    bool oneAtATime() const { return oneAtATime_; }
    // The last connection closed because a command sent in one write behind
    // another got no reply within the short wait such replies have. Cleared by open().
    bool lostReplySentTogether() const { return lostTogether_; }

    // Sends commands in one write (with those queued by sendAhead() first),
    // so that they cost the server one read and the loopback one segment.
    // One at a time, only the first goes out now if nothing is held back, and
    // each of the others once the reply before it came; ABOR and QUIT are
    // never held, and the commands held back then are dropped unsent.
    // Errors show a line as it is, PASS as "PASS".
    void send(std::vector<Command> commands, Deadline deadline, bool cancellable = true);
    void send(const std::string& line, Deadline deadline, bool cancellable = true)
    {
        send(std::vector<Command>{{line}}, deadline, cancellable);
    }

    // Queues a command that goes out in the same write as the next ones, so
    // that it costs no round trip of its own. Several may queue up; their
    // replies, which come first and in order, are set aside by the next
    // readReply() for takeAheadReply(). Only commands that get exactly one
    // reply and change nothing the following ones depend on go ahead.
    void sendAhead(const std::string& line);
    // The replies to the commands last sent ahead, in order, once read; nothing when none is left.
    std::optional<Reply> takeAheadReply();
    // Takes the next of those replies, which must be positive: a refusal
    // throws FtpFailure(CommandRefused) naming its command, anything else FtpFailure(BadReply).
    void expectAheadPositive();

    // The next reply to a command awaited, preliminary ones included. A
    // time-out closes the connection: a late reply would be taken for the
    // answer to the next command. Replies set aside or swept come first, each
    // with as long as deadline leaves now, and the awaited one as long again after them.
    Reply readReply(Deadline deadline, bool cancellable = true);
    // Sends one command and reads its reply, both within deadline.
    Reply command(const std::string& line, Deadline deadline);
    // The next reply that is not preliminary, within one deadline however many 1xx come first.
    Reply finalReply(Deadline deadline);
    // True while a command whose reply readReply() returns is still owed.
    bool awaiting() const;
    // Throws for a reply its command did not expect (the last reply read):
    // CommandRefused for 4xx and 5xx, BadReply otherwise.
    [[noreturn]] void refused(const Reply& reply) const;

private:
    // A command sent (or held back, one at a time) and not yet finally answered.
    struct Owed {
        std::string line{};
        std::string shown{};  // as errors show it
        Answer answer = Answer::Awaited;
        std::string write{};  // every command of its write, when it went out behind another there
        bool heard = false;   // a preliminary reply came
    };

    void write(std::size_t count, Deadline deadline, bool cancellable);
    // Reads the next reply and matches it to the command it answers; that command's Answer.
    Answer readOneReply(Deadline deadline, bool cancellable, Reply& reply);
    bool sweep(const Reply& reply);
    Reply receive(Deadline deadline, Deadline shortDeadline, bool cancellable);
    std::string awaited() const;
    void forget();
    [[noreturn]] void lose(const std::string& why, const std::string& reply = {});

    Waiter& waiter_;
    Transport link_;
    ReplyReader reader_;
    std::int16_t lostCode_ = 0;
    bool oneAtATime_ = false;
    bool lostTogether_ = false;
    bool sentAny_ = false;     // on this connection: until then the reply awaited is the greeting
    std::deque<Owed> owed_;    // sent, oldest first
    std::deque<Owed> held_;    // one at a time: not sent yet
    std::vector<Owed> ahead_;  // queued by sendAhead()
    std::deque<std::pair<std::string, Reply>> aheadReplies_;  // with the command each answers
    // The command the last reply read answers, for refused().
    std::string answered_;
};

}  // namespace quindo::engine
