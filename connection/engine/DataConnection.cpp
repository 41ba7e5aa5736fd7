#include "connection/engine/DataConnection.h"

#include <sys/socket.h>

#include <algorithm>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/DataPump.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

namespace {

// The most an abort may take once someone waits for it: a cancel must end
// the call within a second, and a new login costs less than a server that
// is slow to take ABOR.
constexpr std::chrono::milliseconds QuickAbortLimit{500};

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
// or a 229 whose port cannot be read, leaves PASV for the rest of the session.
std::uint16_t DataConnection::passivePort()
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
    const auto connected = finishConnect(data.fd(), peer_, waiter_, Waiter::Clock::now() + settings_.connectTimeout);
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
// waiting as the protocol allows. The command goes out while the data
// connection's connect is still under way: the server answers only once it
// has the connection (RFC 959 leaves the order open, and the kernel completes
// the handshake without us). Once EPSV has worked in the session, the command
// even goes out right behind EPSV, in the same round trip: the server
// takes commands in order, and its 229 comes before the data command is
// answered. Should a connect fail after the command went out, the server is
// left waiting for it: the command is aborted, and the session goes back to
// one step at a time. Under PROT P the data connection's TLS handshake comes
// after the 1xx reply: servers start their side of it only then (RFC 4217
// section 9). A lastStep (REST) goes right before the data command, as RFC
// 959 asks, so never in the same round trip as EPSV.
Reply DataConnection::start(Transport& data, const std::string& verb, const std::string& argument,
                            const std::function<void()>& lastStep)
{
    const std::string line = argument.empty() ? verb : verb + " " + argument;
    if (traits_.epsvWorks && traits_.earlyDataCommand && !traits_.epsvRefused && !lastStep) {
        if (auto reply = pipelined(data, line))
            return *reply;
    }
    return startStepwise(data, line, lastStep);
}

Reply DataConnection::startSent(Transport& data, const std::string& verb, const std::string& argument)
{
    const std::string line = verb + " " + argument;
    if (auto reply = pipelinedReplies(data, line, replyDeadline()))
        return *reply;
    return startStepwise(data, line, {});
}

Reply DataConnection::startStepwise(Transport& data, const std::string& line, const std::function<void()>& lastStep)
{
    data = connect(passivePort());
    if (lastStep)
        lastStep();
    const auto deadline = replyDeadline();
    if (!traits_.earlyDataCommand)
        completeConnect(data);
    control_.send(line, deadline);
    return commandReply(data, line, deadline);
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
        try {
            data = connect(*port);
        } catch (const FtpFailure&) {
            abandonCommand(data, line);
            throw;
        }
        // The data command's reply has a deadline of its own, as it would one step at a time.
        return commandReply(data, line, replyDeadline());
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
void DataConnection::abandonCommand(Transport& data, const std::string& line)
{
    traits_.earlyDataCommand = false;
    Reply first;
    if (auto ended = abort(data, {}, &first); ended && ended->code() == FtpError::NotConnected)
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
        // An encrypted upload ends with close_notify, so that the server
        // reads an orderly end rather than a cut stream.
        if (outcome.kind == Kind::Complete) {
            data.close(waiter_, Waiter::Clock::now() + settings_.abortTimeout);
            traceEvent("closed after " + std::to_string(outcome.localBytes) + " bytes");
        } else {
            data.reset();
            traceEvent("broken: " + outcome.detail);
        }
        const Reply reply = control_.finalReply(replyDeadline());
        if (outcome.kind == Kind::NetworkError) {
            throw FtpFailure(FtpError::DataConnectionFailed, outcome.detail, reply.text);
        }
        if (reply.kind() != 2)
            throw FtpFailure(codeForFinalReply(reply), "the transfer failed on the server", reply.text);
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
