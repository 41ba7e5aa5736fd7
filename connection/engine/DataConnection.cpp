#include "connection/engine/DataConnection.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/ActiveListener.h"
#include "connection/engine/DataPump.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

namespace {

// The most an abort may take once someone waits for it: a cancel must end
// the call within a second, and a new login costs less than a server that
// is slow to take ABOR.
constexpr std::chrono::milliseconds QuickAbortLimit{500};

// Until a passive connection has been made in the session, a passive port
// that does not answer within this is taken for a firewall that drops
// connections, and active mode is used instead of waiting out connectTimeout.
// Linux sends the SYN again after 1 s and 3 s (initial RTO of 1 s, RFC
// 6298): 4 s lets the third one be answered over a link with a round trip of
// up to a second, and a user behind such a firewall pays it once a session.
constexpr std::chrono::milliseconds FirstPassiveConnectLimit{4000};

// The final reply after the data connection broke, awaited only briefly. A
// server that saw the break has nothing left to do but say so: its 426 comes
// right behind it, as the replies to ABOR do, and a few seconds cover any
// round trip. One that says nothing by then will say nothing (Pure-FTPd sends
// a second 150 and no final reply): nothing is returned, and the session is
// given up as after an abort the server does not take, to heal as a lost
// one rather than wait out the reply time-out.
std::optional<Reply> finalReplyAfterBreak(ControlConnection& control, const FtpSettings& settings)
{
    constexpr std::chrono::milliseconds Limit{3000};
    const auto allowance = std::min({settings.replyTimeout, settings.abortTimeout, Limit});
    try {
        return control.finalReply(Waiter::Clock::now() + allowance);
    } catch (const FtpFailure& failure) {
        if (failure.code() != FtpError::TimedOut)
            throw;
    }
    return std::nullopt;
}

std::int16_t codeForFinalReply(const Reply& reply)
{
    return reply.code == 425 || reply.code == 426 ? FtpError::DataConnectionFailed : FtpError::CommandRefused;
}

}  // namespace

void DataConnection::protect(const TlsContext& context, const std::string& host)
{
    tls_ = &context;
    tlsHost_ = host;
}

void DataConnection::forget()
{
    tls_ = nullptr;
    tlsHost_.clear();
    abortClosedSession_ = false;
}

void DataConnection::traceEvent(std::string_view what) const
{
    if (trace::on())
        trace::note("data", std::string(mode_) + " " + peer_.text() + " " + std::string(what));
}

// Passive mode (RFC 2428 EPSV, then RFC 959 PASV): the address in a PASV
// reply is never used, the data connection goes to the control connection's
// peer, so a server cannot send the client to a third host. A refused EPSV,
// or a 229 whose port cannot be read, leaves PASV for the rest of the session;
// a refused PASV too leaves active mode.
std::optional<std::uint16_t> DataConnection::passivePort()
{
    if (!traits_.epsvRefused) {
        const Reply reply = control_.command("EPSV", replyDeadline());
        if (const auto port = epsvPort(reply)) {
            traits_.epsvWorks = true;
            mode_ = "EPSV";
            return *port;
        }
    }
    const Reply reply = control_.command("PASV", replyDeadline());
    if (reply.kind() == 4 || reply.kind() == 5) {
        traits_.activeNeeded = true;
        traits_.epsvWorks = false;
        trace::note("data", "EPSV and PASV refused, active mode from now on");
        return std::nullopt;
    }
    if (reply.code != 227)
        control_.refused(reply);
    const auto port = parsePasvPort(reply.text);
    if (!port)
        throw FtpFailure(FtpError::BadReply, "cannot read the port in the reply to PASV", reply.text);
    mode_ = "PASV";
    return *port;
}

std::optional<std::uint16_t> DataConnection::epsvPort(const Reply& reply)
{
    const auto port = reply.code == 229 ? parseEpsvPort(reply.text) : std::nullopt;
    if (reply.kind() == 4 || reply.kind() == 5 || (reply.code == 229 && !port)) {
        traits_.epsvRefused = true;
    } else if (reply.code != 229) {
        control_.refused(reply);
    }
    return port;
}

// The connect is started, not waited for.
Transport DataConnection::connect(std::uint16_t port)
{
    peer_ = peerAddress(control_.fd());
    peer_.setPort(port);
    auto started = startConnect(peer_);
    if (started.outcome == ConnectResult::Outcome::Refused) {
        throw FtpFailure(FtpError::DataConnectionFailed, "cannot open the data connection: " + started.detail);
    }
    return Transport(std::move(started.fd));
}

void DataConnection::completeConnect(Transport& data)
{
    const auto limit =
        traits_.passiveWorks ? settings_.connectTimeout : std::min(settings_.connectTimeout, FirstPassiveConnectLimit);
    const auto connected = finishConnect(data.fd(), peer_, waiter_, Waiter::Clock::now() + limit);
    switch (connected.outcome) {
    case ConnectResult::Outcome::Connected:
    case ConnectResult::Outcome::Pending: traceEvent("opened"); return;
    case ConnectResult::Outcome::TimedOut:
        throw FtpFailure(FtpError::TimedOut, "timed out opening the data connection to " + peer_.text());
    case ConnectResult::Outcome::Stopped: throw FtpFailure(FtpError::Cancelled, "the transfer was cancelled");
    case ConnectResult::Outcome::Refused: break;
    }
    throw FtpFailure(FtpError::DataConnectionFailed, "cannot open the data connection: " + connected.detail);
}

// Opens the data connection and starts the data command, with as little
// waiting as the protocol allows. Once a passive connection has been made in
// the session, the command goes out while the data connection's connect is
// still under way: the server answers only once it has the connection (RFC
// 959 leaves the order open, and the kernel completes the handshake without
// us). Until then the connect comes first, so that active mode can take over
// from a passive port that fails. Once EPSV has worked in the session, the
// command even goes out right behind EPSV, in the same round trip: the
// server takes commands in order, and its 229 comes before the data command
// is answered. Should a connect fail after the command went out, the server is
// left waiting for it: the command is aborted, and the session goes back to
// one step at a time. Under PROT P the data connection's TLS handshake comes
// after the 1xx reply: servers start their side of it only then (RFC 4217
// section 9). A lastStep (REST) goes right before the data command, as RFC
// 959 asks, so never in the same round trip as EPSV.
Reply DataConnection::start(Transport& data, const std::string& verb, const std::string& argument,
                            const std::function<void()>& lastStep)
{
    const std::string line = argument.empty() ? verb : verb + " " + argument;
    passiveFailure_.reset();
    if (traits_.epsvWorks && traits_.earlyDataCommand && !traits_.epsvRefused && !traits_.activeNeeded && !lastStep) {
        if (auto reply = pipelined(data, line))
            return *reply;
    }
    return startStepwise(data, line, lastStep);
}

Reply DataConnection::startSent(Transport& data, const std::string& verb, const std::string& argument)
{
    const std::string line = verb + " " + argument;
    passiveFailure_.reset();
    if (auto reply = pipelinedReplies(data, line, replyDeadline()))
        return *reply;
    return startStepwise(data, line, {});
}

Reply DataConnection::startStepwise(Transport& data, const std::string& line, const std::function<void()>& lastStep)
{
    if (!traits_.activeNeeded) {
        if (auto reply = startPassive(data, line, lastStep))
            return *reply;
    }
    return startActive(data, line, lastStep);
}

std::optional<Reply> DataConnection::startPassive(Transport& data, const std::string& line,
                                                  const std::function<void()>& lastStep)
{
    const auto port = passivePort();
    if (!port)
        return std::nullopt;
    if (traits_.passiveWorks && traits_.earlyDataCommand) {
        data = connect(*port);
        if (lastStep)
            lastStep();
        const auto deadline = replyDeadline();
        control_.send(line, deadline);
        return commandReply(data, line, deadline);
    }
    // The session's first passive connection is made before anything else
    // goes out, so that active mode can take over with nothing to undo.
    if (!passiveConnected(data, *port, nullptr))
        return std::nullopt;
    if (lastStep)
        lastStep();
    const auto deadline = replyDeadline();
    control_.send(line, deadline);
    return dataReply(data, deadline);
}

// A passive port that refuses or does not answer while none has worked in the
// session is a firewall in front of the server, not a passing fault: active
// mode from then on. Once one has worked, a failure is reported as it is.
// A data command already sent is aborted; a server that holds it without
// reading the abort (vsftpd waits a minute for its connection) gets the
// session closed at once, and the operation logs in again, in active mode.
bool DataConnection::passiveConnected(Transport& data, std::uint16_t port, const std::string* sentLine)
{
    try {
        data = connect(port);
        completeConnect(data);
    } catch (const FtpFailure& failure) {
        if (failure.code() == FtpError::Cancelled)
            throw;
        const bool firstTry = !traits_.passiveWorks;
        if (sentLine)
            abandonCommand(data, *sentLine, firstTry ? std::optional(quickAbort()) : std::nullopt);
        if (!firstTry)
            throw;
        data.reset();
        traits_.activeNeeded = true;
        traits_.epsvWorks = false;
        passiveFailure_ = failure;
        traceEvent(std::string("failed, active mode from now on: ") + failure.what());
        if (sentLine && !control_.isOpen()) {
            throw FtpFailure(FtpError::NotConnected,
                             "the server held " + *sentLine + " while its passive port could not be reached");
        }
        return false;
    }
    traits_.passiveWorks = true;
    return true;
}

// Active mode (RFC 959 PORT, RFC 2428 EPRT) for a server whose passive mode
// cannot work. We listen where the server already reaches us (the control
// connection's local address) and take its connection once it has answered
// the data command with 1xx: the kernel completes the handshake meanwhile, so
// servers that connect before their 1xx and after it are served alike, and one
// that refuses the command is never waited for. Under PROT P we are still the
// TLS client (RFC 4217 section 9), after the 1xx as in passive mode.
Reply DataConnection::startActive(Transport& data, const std::string& line, const std::function<void()>& lastStep)
{
    ActiveListener listener(control_.fd());
    announceActive(listener.address());
    peer_ = listener.address();
    if (lastStep)
        lastStep();
    const auto deadline = replyDeadline();
    control_.send(line, deadline);
    const Reply reply = control_.readReply(deadline);
    if (reply.kind() != 1) {
        traceEvent("closed: the command was refused");
        if (reply.code == 425) {
            throw FtpFailure(FtpError::DataConnectionFailed, "the server could not connect to " + peer_.text(),
                             reply.text);
        }
        control_.refused(reply);
    }
    try {
        data = Transport(
            listener.accept(peerAddress(control_.fd()), waiter_, Waiter::Clock::now() + settings_.connectTimeout));
    } catch (const FtpFailure& failure) {
        // The server is in the middle of the command (a cancel is aborted by the transfer that runs this).
        if (failure.code() != FtpError::Cancelled)
            abort(data);
        throw;
    }
    traceEvent("opened");
    if (tls_)
        protectConnection(data);
    return reply;
}

void DataConnection::announceActive(const SocketAddress& address)
{
    const auto passiveFailure = std::exchange(passiveFailure_, std::nullopt);
    if (!traits_.eprtRefused) {
        const Reply reply = control_.command("EPRT " + eprtArgument(address), replyDeadline());
        if (reply.kind() == 2) {
            mode_ = "EPRT";
            return;
        }
        if (reply.kind() != 4 && reply.kind() != 5)
            control_.refused(reply);
        traits_.eprtRefused = true;
    }
    const auto argument = portArgument(address);
    Reply reply;
    if (argument) {
        reply = control_.command("PORT " + *argument, replyDeadline());
        if (reply.kind() == 2) {
            mode_ = "PORT";
            return;
        }
    }
    // Neither mode works: why passive mode failed, when it did at the connection, says most.
    if (passiveFailure)
        throw *passiveFailure;
    if (!argument)
        throw FtpFailure(FtpError::CommandRefused, "the server refused EPRT, and PORT cannot name an IPv6 address");
    control_.refused(reply);
}

std::optional<Reply> DataConnection::pipelined(Transport& data, const std::string& line)
{
    const auto deadline = replyDeadline();
    control_.send({{"EPSV"}, {line}}, deadline);
    return pipelinedReplies(data, line, deadline);
}

std::optional<Reply> DataConnection::pipelinedReplies(Transport& data, const std::string& line,
                                                      Waiter::Clock::time_point deadline)
{
    const Reply epsv = control_.readReply(deadline);
    const auto port = epsv.code == 229 ? parseEpsvPort(epsv.text) : std::nullopt;
    if (port) {
        mode_ = "EPSV";
        if (!passiveConnected(data, *port, &line))
            return std::nullopt;
        // The data command's reply has a deadline of its own, as it would one step at a time.
        return dataReply(data, replyDeadline());
    }
    // The session goes on one step at a time, with PASV.
    traits_.epsvWorks = false;
    traits_.epsvRefused = true;
    if (epsv.kind() == 4 || epsv.kind() == 5) {
        // No passive port: the server refuses the data command at once (425,
        // maybe after a 150); its answer is swept up.
        control_.finalReply(replyDeadline());
        return std::nullopt;
    }
    // A port we cannot read: the server holds the data command and waits for
    // a connection that never comes, maybe without reading commands meanwhile
    // (vsftpd). The command is aborted; a server that does not take the abort
    // at once gets the session closed, and the operation logs in again.
    if (abort(data, quickAbort())) {
        throw FtpFailure(FtpError::NotConnected, "the server held " + line + " behind an unreadable reply to EPSV",
                         epsv.text);
    }
    return std::nullopt;
}

Reply DataConnection::commandReply(Transport& data, const std::string& line, Waiter::Clock::time_point deadline)
{
    try {
        completeConnect(data);
    } catch (const FtpFailure& failure) {
        if (failure.code() != FtpError::Cancelled)
            abandonCommand(data, line);
        throw;
    }
    return dataReply(data, deadline);
}

Reply DataConnection::dataReply(Transport& data, Waiter::Clock::time_point deadline)
{
    const Reply reply = control_.readReply(deadline);
    if (reply.kind() != 1) {
        data.reset();
        traceEvent("closed: the command was refused");
        control_.refused(reply);
    }
    if (tls_)
        protectConnection(data);
    return reply;
}

// The data command is out and its connection cannot be made: the command is
// aborted, and the session goes back to one step at a time. A server that
// ended the session instead (421 in answer to the data command, its passive
// port closed with it) has lost the session, which heals as any other.
void DataConnection::abandonCommand(Transport& data, const std::string& line,
                                    std::optional<std::chrono::milliseconds> allowance)
{
    traits_.earlyDataCommand = false;
    Reply first;
    if (auto ended = abort(data, allowance, &first); ended && ended->code() == FtpError::NotConnected)
        throw *ended;
    // A server that refuses the command may close its passive port with it (ProFTPD): the
    // refusal it sent is the answer, and the connection it made fail only follows from it.
    if ((first.kind() == 4 || first.kind() == 5) && codeForFinalReply(first) == FtpError::CommandRefused)
        throw FtpFailure(FtpError::CommandRefused, "the server refused " + line, first.text);
}

void DataConnection::protectConnection(Transport& data)
{
    const TlsSession session = control_.tls()->session();
    try {
        data.startTls(*tls_, tlsHost_, &session, waiter_, Waiter::Clock::now() + settings_.connectTimeout, true);
    } catch (const FtpFailure& failure) {
        // The server is in the middle of the command: it has to be aborted
        // (a cancel is aborted by the transfer that runs this).
        if (failure.code() != FtpError::Cancelled)
            abort(data);
        throw;
    }
    // A full handshake instead of a resumption must at least show the control connection's certificate.
    if (!data.tls()->resumed() && data.tls()->certificate().sha256 != control_.tls()->certificate().sha256) {
        abort(data);
        throw FtpFailure(FtpError::TlsHandshakeFailed, "the data connection presented another certificate");
    }
}

// The server holds the data command until its connection comes (vsftpd
// reads no command meanwhile), and some take a connection only once they
// have answered it: the command is started as any other and then aborted,
// the way a cancel ends a transfer. A refused command is in step already; a
// server that does not let go gets the session closed, as after an abort it
// does not take: the next operation logs in again.
void DataConnection::withdraw(bool timed, const std::string& line)
{
    try {
        if (timed)
            control_.readReply(replyDeadline());
        Transport data;
        if (pipelinedReplies(data, line, replyDeadline()))
            abort(data);
    } catch (const FtpFailure& failure) {
        if (failure.code() != FtpError::CommandRefused)
            giveUpSession("withdraw");
    }
}

void DataConnection::giveUpSession(const char* step)
{
    control_.close();
    abortClosedSession_ = true;
    trace::note(step, "not taken, the session is closed");
}

void DataConnection::finish(Transport& data, const PumpOutcome& outcome)
{
    using Kind = PumpOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Complete:
    case Kind::NetworkError: {
        // Under TLS a cut stream may read as an end without close_notify.
        const bool mayHaveBroken = outcome.kind == Kind::NetworkError || data.truncated();
        // An encrypted upload ends with close_notify, so that the server
        // reads an orderly end rather than a cut stream.
        if (outcome.kind == Kind::Complete) {
            data.close(waiter_, Waiter::Clock::now() + settings_.abortTimeout);
            traceEvent("closed after " + std::to_string(outcome.localBytes) + " bytes");
        } else {
            data.reset();
            traceEvent("broken: " + outcome.detail);
        }
        const auto reply =
            mayHaveBroken ? finalReplyAfterBreak(control_, settings_) : control_.finalReply(replyDeadline());
        if (!reply) {
            giveUpSession("final reply");
            throw FtpFailure(FtpError::NotConnected,
                             "the data connection broke and the server gave no final reply"
                                 + (outcome.detail.empty() ? "" : ": " + outcome.detail));
        }
        if (outcome.kind == Kind::NetworkError)
            throw FtpFailure(FtpError::DataConnectionFailed, outcome.detail, reply->text);
        if (reply->kind() != 2)
            throw FtpFailure(codeForFinalReply(*reply), "the transfer failed on the server", reply->text);
        return;
    }
    case Kind::Stopped: throw FtpFailure(FtpError::Cancelled, "the transfer was cancelled");
    case Kind::TimedOut:
        abort(data);
        throw FtpFailure(FtpError::TimedOut, "the data connection stayed idle for too long");
    case Kind::Overrun: abort(data); throw FtpFailure(FtpError::DataConnectionFailed, outcome.detail);
    case Kind::LocalError: abort(data); throw FtpFailure(FtpError::LocalFileError, outcome.detail);
    }
}

// Drops the data connection at once (a reset, so that the server sees a
// broken transfer rather than a complete upload), sends ABOR, and reads what
// the server owes up to ABOR's own reply: the data command's final reply when
// it is still owed (426, or 226 when the transfer had ended), then ABOR's
// (225 or 226). RFC 959 gives each its own reply, so once ABOR is answered
// the session is in step. A NOOP goes out behind ABOR to sweep up what a
// server says beyond that; its 200 is read whenever it comes, and a server
// that drops it (Pure-FTPd reads ABOR and discards the rest of that read) is
// not waited for. The whole exchange has one deadline, cut short once the
// user cancels (before the abort or during it); past it the session is
// closed, and the next operation logs in again.
std::optional<FtpFailure> DataConnection::abort(Transport& data, std::optional<std::chrono::milliseconds> allowance,
                                                Reply* firstReply)
{
    if (data) {
        const linger reset{1, 0};
        ::setsockopt(data.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        data.reset();
        traceEvent("dropped");
    }
    auto deadline = Waiter::Clock::now() + allowance.value_or(settings_.abortTimeout);
    bool hurried = false;
    try {
        control_.send({{"ABOR"}, {"NOOP", ControlConnection::Answer::Swept}}, deadline, false);
        while (control_.awaiting()) {
            try {
                const Reply reply = control_.readReply(deadline, !hurried);
                if (firstReply) {
                    *firstReply = reply;
                    firstReply = nullptr;
                }
            } catch (const FtpFailure& stop) {
                if (stop.code() != FtpError::Cancelled || hurried || waiter_.closing())
                    throw;
                hurried = true;
                deadline = std::min(deadline, Waiter::Clock::now() + quickAbort());
            }
        }
    } catch (const FtpFailure& failure) {
        // No answer to the abort, or the session ended: the caller's failure stands.
        control_.close();
        abortClosedSession_ = true;
        trace::note("abort", "not taken, the session is closed");
        return failure;
    }
    trace::note("abort", "taken, the session is in step");
    return std::nullopt;
}

std::chrono::milliseconds DataConnection::quickAbort() const
{
    return std::min(settings_.abortTimeout, QuickAbortLimit);
}

}  // namespace quindo::engine
