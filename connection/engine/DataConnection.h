#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "connection/engine/ControlConnection.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/FtpSettings.h"
#include "connection/engine/ServerTraits.h"
#include "connection/engine/Socket.h"
#include "connection/engine/TlsChannel.h"
#include "connection/engine/Transport.h"
#include "connection/engine/Waiter.h"

namespace quindo::engine {

struct PumpOutcome;

// The data connections of one session: passive mode (EPSV, then PASV), or
// active mode (EPRT, then PORT) where passive mode cannot work, the connect,
// the data command's 1xx, the TLS of PROT P, the final reply and the abort.
// Worker only, as the session that holds it.
class DataConnection {
public:
    DataConnection(ControlConnection& control, Waiter& waiter, const FtpSettings& settings, ServerTraits& traits)
        : control_(control), waiter_(waiter), settings_(settings), traits_(traits)
    { }

    // After PROT P: every data connection runs under TLS with the control
    // connection's context, checked against host, resuming its TLS session.
    void protect(const TlsContext& context, const std::string& host);
    // The session ended: data connections go in the clear, and no abort has closed anything.
    void forget();

    // Opens the data connection into data and sends the data command; returns its 1xx reply.
    // A lastStep (REST) goes right before the data command.
    Reply start(Transport& data, const std::string& verb, const std::string& argument,
                const std::function<void()>& lastStep = {});
    // As start(), for a data command that already went out right behind EPSV
    // (behind the last transfer's final reply): its replies are next on the control connection.
    Reply startSent(Transport& data, const std::string& verb, const std::string& argument);
    // A data command line sent behind EPSV (and MDTM when timed) that is not
    // wanted after all: started, then aborted, every reply read. A server that
    // does not let go gets the session closed (abortClosedSession()).
    void withdraw(bool timed, const std::string& line);
    // After the bytes: the final reply of the transfer, or the abort.
    void finish(Transport& data, const PumpOutcome& outcome);
    // Drops the data connection and aborts the data command on the server
    // within allowance (abortTimeout by default); done once ABOR is answered. What closed the session
    // instead, if anything: NotConnected when the server ended it, TimedOut
    // when it did not answer in time.
    // firstReply, when given, gets the first reply read after the drop: the data command's own,
    // when the abort follows a command the server has not answered yet.
    std::optional<FtpFailure> abort(Transport& data, std::optional<std::chrono::milliseconds> allowance = {},
                                    Reply* firstReply = nullptr);
    // Closes the session as an abort that was not taken does: the next
    // operation logs in again (abortClosedSession()).
    void giveUpSession(const char* step);
    // abortTimeout cut to what someone waiting for the abort is given.
    std::chrono::milliseconds quickAbort() const;
    // An abort or a withdraw closed the control connection since the last clearAbortMark().
    bool abortClosedSession() const { return abortClosedSession_; }
    void clearAbortMark() { abortClosedSession_ = false; }

private:
    // Nothing when EPSV and PASV are both refused: active mode from then on.
    std::optional<std::uint16_t> passivePort();
    // The port of a 229 reply; records a refusal, throws on a reply that is neither.
    std::optional<std::uint16_t> epsvPort(const Reply& reply);
    Transport connect(std::uint16_t port);
    void completeConnect(Transport& data);
    // Opens the passive data connection; sentLine, when given, is the data
    // command already sent, aborted should the connection fail. False when the
    // session's first passive connection could not be made: active mode then.
    bool passiveConnected(Transport& data, std::uint16_t port, const std::string* sentLine);
    // EPSV and the data command in one round trip; nothing when EPSV gave no port (then refused).
    std::optional<Reply> pipelined(Transport& data, const std::string& line);
    // The replies of an EPSV and data command pair already sent; deadline is EPSV's.
    std::optional<Reply> pipelinedReplies(Transport& data, const std::string& line, Waiter::Clock::time_point deadline);
    // The data command the normal way, after EPSV or PASV of its own, or EPRT or PORT.
    Reply startStepwise(Transport& data, const std::string& line, const std::function<void()>& lastStep);
    // Nothing when passive mode cannot work with this server.
    std::optional<Reply> startPassive(Transport& data, const std::string& line, const std::function<void()>& lastStep);
    Reply startActive(Transport& data, const std::string& line, const std::function<void()>& lastStep);
    // EPRT, or PORT once EPRT is refused, naming address.
    void announceActive(const SocketAddress& address);
    // The reply to a data command sent while its connection was still being made.
    Reply commandReply(Transport& data, const std::string& line, Waiter::Clock::time_point deadline);
    // The data command's 1xx over a data connection already made, then the TLS of PROT P.
    Reply dataReply(Transport& data, Waiter::Clock::time_point deadline);
    // After a data connection that could not be made: aborts the data command line;
    // throws NotConnected when the server ended the session instead, and the server's
    // refusal of line when that came first. allowance as for abort().
    void abandonCommand(Transport& data, const std::string& line,
                        std::optional<std::chrono::milliseconds> allowance = {});
    void protectConnection(Transport& data);
    // One line "EPSV 127.0.0.1:40123 what" in the trace.
    void traceEvent(std::string_view what) const;
    Waiter::Clock::time_point replyDeadline() const { return Waiter::Clock::now() + settings_.replyTimeout; }

    ControlConnection& control_;
    Waiter& waiter_;
    const FtpSettings& settings_;
    ServerTraits& traits_;
    // Set under PROT P: the control connection's TLS context and the host its certificate is checked against.
    const TlsContext* tls_ = nullptr;
    std::string tlsHost_;
    SocketAddress peer_;
    // "EPSV", "PASV", "EPRT" or "PORT": how the current data connection's address was set, for the trace.
    const char* mode_ = "";
    // Why passive mode failed, while active mode is tried instead: the failure
    // reported should the server refuse active mode too.
    std::optional<FtpFailure> passiveFailure_;
    bool abortClosedSession_ = false;
};

}  // namespace quindo::engine
