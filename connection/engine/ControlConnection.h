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
// Every wait ends at an absolute deadline that the caller sets once for the
// reply it awaits, so a server that keeps talking without answering (1xx
// after 1xx) cannot stretch it; the replies to commands sent ahead get as long
// each (readReply()). A stop from the Waiter throws FtpFailure(Cancelled)
// and leaves the connection open.
class ControlConnection {
public:
    using Deadline = Waiter::Clock::time_point;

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

    // Sends one command line; shown is the text used in error descriptions
    // (so that a password never appears in one).
    void send(const std::string& line, const std::string& shown, Deadline deadline, bool cancellable = true);

    // Sends two command lines in one write, so that a pipelined pair costs
    // the server one read and the loopback one segment; each gets its own
    // readReply(). shown as for send().
    void sendPair(const std::string& first, const std::string& second, const std::string& shown, Deadline deadline);

    // Sends command lines now whose replies come only after the reply now
    // awaited (the next download's, behind a transfer's final reply); error
    // descriptions go on naming the command awaited.
    void sendBehind(const std::vector<std::string>& lines, Deadline deadline);

    // Queues a command that goes out in the same write as the next one, so
    // that it costs no round trip of its own. Several may queue up; their
    // replies, which come first and in order, are set aside by the next
    // readReply() for takeAheadReply(). Only commands that get exactly one
    // reply and change nothing the following ones depend on go ahead; the
    // line appears in error descriptions as it is (never a password).
    void sendAhead(const std::string& line);
    // The replies to the commands last sent ahead, in order, once read; nothing when none is left.
    std::optional<Reply> takeAheadReply();
    // Takes the next of those replies, which must be positive: a refusal
    // throws FtpFailure(CommandRefused) naming its command, anything else FtpFailure(BadReply).
    void expectAheadPositive();

    // The next reply, preliminary ones included. A time-out closes the
    // connection: a late reply would be taken for the answer to the next
    // command. Replies to commands sent ahead come first, each with as long
    // as deadline leaves now, and the awaited one as long again after them.
    Reply readReply(Deadline deadline, bool cancellable = true);
    // Sends one command and reads its reply, both within deadline.
    Reply command(const std::string& line, Deadline deadline);
    // The next reply that is not preliminary, within one deadline however many 1xx come first.
    Reply finalReply(Deadline deadline);
    // Throws for a reply the last command did not expect: CommandRefused for 4xx and 5xx, BadReply otherwise.
    [[noreturn]] void refused(const Reply& reply) const;

private:
    void sendWire(const std::string& wire, const std::string& shown, Deadline deadline, bool cancellable);
    Reply readOneReply(Deadline deadline, bool cancellable);
    std::string awaited() const;
    void dropAhead();
    [[noreturn]] void lose(const std::string& why, const std::string& reply = {});

    Waiter& waiter_;
    Transport link_;
    ReplyReader reader_;
    std::int16_t lostCode_ = 0;
    // The command that the next reply answers, for error descriptions.
    std::string lastCommand_;
    std::string ahead_;
    std::deque<std::string> aheadQueued_;
    std::deque<std::string> aheadSent_;
    std::deque<std::pair<std::string, Reply>> aheadReplies_;  // with the command each answers
    std::string batch_;  // the commands of the last write when some went ahead, for error descriptions
};

}  // namespace quindo::engine
