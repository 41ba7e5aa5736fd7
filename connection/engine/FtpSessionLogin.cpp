// Opening a session: the connection, TLS (explicit or implicit) with the
// certificate check, the login, and the last steps before the first command.

#include <cmath>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpSession.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

void FtpSession::connect(const std::string& host, double port, const std::string& user, const std::string& password)
{
    lastLogin_.reset();
    leftBehind_.clear();
    openSession(host, port, user, password);
    rememberLogin(host, port, user, password);
}

void FtpSession::openSession(const std::string& host, double port, const std::string& user, const std::string& password)
{
    if (!std::isfinite(port) || port < 1 || port > 65535 || port != std::floor(port)) {
        throw FtpFailure(FtpError::InvalidArgument, "the port must be a whole number from 1 to 65535");
    }
    if (host.empty() || !isSendableArgument(host)) {
        throw FtpFailure(FtpError::HostNotResolved, "no valid host name given");
    }
    requireSendable(user, "user name");
    requireSendable(password, "password");

    // A server known to drop commands sent together gets them one at a time
    // from the start; one found to drop them now gets a new login that way.
    const auto known = known_.find(host, static_cast<std::uint16_t>(port));
    control_.setOneAtATime((known && known->oneAtATime) || (snapshot_.reconnecting() && control_.oneAtATime()));
    for (;;) {
        try {
            connectAndLogIn(host, static_cast<std::uint16_t>(port), user, password);
            return;
        } catch (const FtpFailure& failure) {
            // Only the lost reply itself: a login refused meanwhile stays refused.
            const bool lost = failure.code() == FtpError::TimedOut && control_.lostReplySentTogether();
            if (!lost || control_.oneAtATime() || waiter_.cancelled())
                throw;
        }
        sendOneAtATime(host, static_cast<std::uint16_t>(port));
    }
}

void FtpSession::sendOneAtATime(const std::string& host, std::uint16_t port)
{
    control_.setOneAtATime(true);
    trace::note("control", "a command sent with another got no reply: one command at a time from now on");
    if (!known_.rememberOneAtATime(host, port))
        notice(known_.problem());
}

void FtpSession::connectAndLogIn(const std::string& host, std::uint16_t port, const std::string& user,
                                 const std::string& password)
{
    setState(SessionState::Connecting);
    control_.setLostCode(FtpError::ConnectionRefused);
    try {
        const auto addresses = resolver_(host, port);
        if (addresses.empty())
            throw FtpFailure(FtpError::HostNotResolved, "cannot resolve host " + host);
        // Port 990 ("ftps") is implicit TLS: the server speaks TLS from the
        // first byte, the greeting included, and takes no AUTH TLS.
        const bool implicitTls = port == ImplicitTlsPort && settings_.tlsMode != TlsMode::Off;
        // A second round, in the clear, once the user took a server whose TLS is broken as it is.
        for (bool inTheClear = false;; inTheClear = true) {
            auto connected = connectTcp(addresses, waiter_, Waiter::Clock::now() + settings_.connectTimeout);
            if (connected.outcome == ConnectResult::Outcome::Stopped) {
                throw FtpFailure(FtpError::Cancelled, "the connection was abandoned");
            }
            if (connected.outcome == ConnectResult::Outcome::TimedOut) {
                throw FtpFailure(FtpError::TimedOut, "timed out connecting to " + connected.detail);
            }
            if (connected.outcome != ConnectResult::Outcome::Connected) {
                throw FtpFailure(FtpError::ConnectionRefused, "cannot connect: " + connected.detail);
            }
            control_.open(std::move(connected.fd));
            if (implicitTls)
                secureImplicit(host, port);

            // One deadline for the greeting, however many "120 wait" come first.
            const Reply greeting = control_.finalReply(replyDeadline());
            if (greeting.code != 220) {
                throw FtpFailure(FtpError::ConnectionRefused, "the server refused service", greeting.text);
            }

            // FEAT before the login (RFC 2389 allows it): its answer also decides UTF-8 afterwards.
            // It goes out in one write with the next command, AUTH TLS (or USER
            // without TLS): nothing in the login depends on it before then.
            control_.sendAhead("FEAT");
            if (implicitTls || inTheClear || secureControl(host, port))
                break;
        }

        // FEAT's reply is in when FEAT went out with AUTH TLS; otherwise it goes out with the login.
        std::optional<Reply> featReply = control_.takeAheadReply();
        const Reply reply = sendCredentials(user, password, featReply);
        const Reply features = featReply.value_or(Reply{});
        const bool utf8 = features.code == 211 && featOffersUtf8(features.text);
        // A server that lists EPSV takes it: the first data command may go out right behind it.
        traits_.epsvWorks = features.code == 211 && featListsCommand(features.text, "EPSV");
        traits_.mdtmOffered = features.code == 211 && featListsCommand(features.text, "MDTM");
        if (reply.kind() != 2)
            throw FtpFailure(FtpError::LoginRefused, "the server refused the login", reply.text);
        control_.setLostCode(FtpError::NotConnected);
        setState(SessionState::Idle);

        // The last steps go out in one write with PWD: each gets one reply, and
        // none changes what PWD answers.
        if (control_.encrypted()) {
            // RFC 4217: PBSZ 0 then PROT P, so that listings and files are encrypted too.
            control_.sendAhead("PBSZ 0");
            control_.sendAhead("PROT P");
        }
        if (utf8)
            control_.sendAhead("OPTS UTF8 ON");
        // TYPE waits for the first transfer: a listing needs none.
        const Reply directory = command("PWD");
        if (control_.encrypted()) {
            control_.expectAheadPositive();
            control_.expectAheadPositive();
            data_.protect(*tls_, host);
            snapshot_.setEncrypted(true);
        }
        takeRemoteDirectory(directory);
    } catch (const FtpFailure&) {
        dropSession();
        throw;
    }
}

// In the clear, PASS goes out only once the server asked for it (331): a
// server that takes the user without one (230) or refuses the user never
// sees the password on the wire. Under TLS, with the certificate checked,
// USER and PASS go out in one write, a round trip less: the server answers
// them in order, and where it does not ask for the password PASS gets an
// answer of its own, read and dropped. Nothing goes out behind PASS: a
// server may hold back its refusal of a wrong password (pyftpdlib) and
// answer a later command first. Each reply has a deadline of its own.
Reply FtpSession::sendCredentials(const std::string& user, const std::string& password, std::optional<Reply>& features)
{
    const bool featInThisWrite = !features;
    const bool together = control_.encrypted();
    if (together)
        control_.send({{"USER " + user}, {"PASS " + password}}, replyDeadline());
    else
        control_.send("USER " + user, replyDeadline());
    const Reply userReply = control_.readReply(replyDeadline());
    if (featInThisWrite)
        features = control_.takeAheadReply();
    if (userReply.code == 331 && !together)
        control_.send("PASS " + password, replyDeadline());
    if (userReply.code == 331)
        return control_.readReply(replyDeadline());
    if (!together)
        return userReply;
    try {
        control_.readReply(replyDeadline());
    } catch (const FtpFailure& failure) {
        // A server that refuses USER may close at once: its refusal is what the user must see.
        if (failure.code() == FtpError::Cancelled || userReply.kind() == 2)
            throw;
    }
    return userReply;
}

bool FtpSession::secureControl(const std::string& host, std::uint16_t port)
{
    if (settings_.tlsMode == TlsMode::Off)
        return true;
    const auto known = known_.find(host, port);
    // A file of known servers that could not be read whole may hold this
    // server's line: then it counts as a server reached with TLS before.
    const bool reachedWithTls = (known && known->usedTls) || known_.inDoubt();
    notice(known_.problem());
    const std::string server = host + ":" + std::to_string(port);
    // Asked even of a server whose feature list omits AUTH: some accept it all the same, and
    // skipping it there would send the password in the clear to a server that could protect it.
    const Reply auth = command("AUTH TLS");
    if (auth.code != 234) {
        // Nothing more is sent on a refusal: the password stays unsent.
        // A session that was encrypted is never opened again in the clear.
        if (settings_.tlsMode == TlsMode::Require || (snapshot_.reconnecting() && lastLogin_->encrypted)) {
            control_.close();
            throw FtpFailure(FtpError::DowngradeRefused, "the server offers no encryption (AUTH TLS)", auth.text);
        }
        if (reachedWithTls && !askCaller([this, server] {
                return handlers_.OnDowngradeQuestion && handlers_.OnDowngradeQuestion(server);
            })) {
            control_.close();
            throw FtpFailure(FtpError::DowngradeRefused,
                             server + " was reached with TLS before and offers no encryption now", auth.text);
        }
        return true;
    }
    try {
        handshake(host, port, known);
    } catch (const TlsHandshakeFailure&) {
        // Some servers say 234 with no certificate to offer and then fail
        // the handshake (BSD ftpd): one never reached with TLS may be used in
        // the clear, as one that offers no TLS, if the user says so; the
        // connection is dead, so a new one goes without AUTH TLS.
        // Logging in again, a session the user already took in the clear is not asked about twice.
        const bool reconnecting = snapshot_.reconnecting();
        if (reachedWithTls || settings_.tlsMode == TlsMode::Require || (reconnecting && lastLogin_->encrypted))
            throw;
        if (!reconnecting && !askCaller([this, server] {
                return handlers_.OnBrokenTlsQuestion && handlers_.OnBrokenTlsQuestion(server);
            }))
            throw;
        trace::note("tls", "the handshake failed; going on in the clear on a new connection");
        return false;
    }
    return true;
}

void FtpSession::secureImplicit(const std::string& host, std::uint16_t port)
{
    const auto known = known_.find(host, port);
    notice(known_.problem());
    handshake(host, port, known);
}

void FtpSession::handshake(const std::string& host, std::uint16_t port, const std::optional<KnownServers::Entry>& known)
{
    if (!tls_)
        tls_ = std::make_unique<TlsContext>(settings_.extraTrustFile);
    control_.startTls(*tls_, host, replyDeadline());
    checkCertificate(host, port, known);
    if (!known_.rememberTls(host, port))
        notice(known_.problem());
}

// A certificate the system's store and the host name vouch for is taken;
// otherwise only the one the user accepted for this server, or the user's
// answer now. Until then no FTP command goes over the channel.
void FtpSession::checkCertificate(const std::string& host, std::uint16_t port,
                                  const std::optional<KnownServers::Entry>& known)
{
    const TlsChannel& channel = *control_.tls();
    if (channel.verified())
        return;
    // Logging in again: the certificate the user already took for this session is not asked about twice.
    if (snapshot_.reconnecting() && channel.certificate().sha256 == lastLogin_->trustedCertificate)
        return;
    CertificateQuestion question{host + ":" + std::to_string(port), channel.certificate(), channel.verifyProblem(),
                                 false};
    if (known && !known->certificate.empty()) {
        if (known->certificate == question.certificate.sha256)
            return;
        question.changed = true;
    }
    if (!askCaller([this, question] {
            return handlers_.OnCertificateQuestion && handlers_.OnCertificateQuestion(question);
        })) {
        control_.close();
        throw FtpFailure(FtpError::CertificateRefused,
                         (question.changed ? "the server's certificate changed and was not trusted: "
                                           : "the server's certificate was not trusted: ")
                             + question.problem);
    }
    if (!known_.rememberCertificate(host, port, question.certificate.sha256))
        notice(known_.problem());
}

}  // namespace quindo::engine
