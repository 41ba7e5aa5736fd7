#include "connection/engine/FtpSession.h"

#include <cmath>
#include <future>
#include <memory>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/RemotePath.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

FtpSession::FtpSession(Waiter& waiter, CallRunner& runner, SessionSnapshot& snapshot, const FtpComponent& handlers)
    : waiter_(waiter), runner_(runner), snapshot_(snapshot), handlers_(handlers), resolver_(systemResolver()),
      control_(waiter), data_(control_, waiter, settings_, traits_)
{ }

void FtpSession::setState(SessionState state)
{
    const SessionState was = snapshot_.state();
    if (state == was)
        return;
    snapshot_.setState(state);
    if (trace::on())
        trace::note("state", std::string(stateName(was)) + " -> " + std::string(stateName(state)));
}

void FtpSession::dropSession()
{
    sentAhead_.reset();
    listing_.reset();
    control_.close();
    data_.forget();
    traits_ = {};
    tls_.reset();
    listed_.clear();
    snapshot_.setEncrypted(false);
    snapshot_.setRemoteDirectory({});
    setState(SessionState::Disconnected);
}

std::optional<FtpFailure> FtpSession::run(const std::function<void()>& body)
{
    std::optional<FtpFailure> failure;
    data_.clearAbortMark();
    try {
        body();
    } catch (const FtpFailure& thrown) {
        failure = thrown;
        if (snapshot_.state() == SessionState::Transferring)
            setState(SessionState::Idle);
        // An abort that closed the session leaves it open to the window: the
        // next operation logs in again, as after an idle drop.
        const bool healNext = data_.abortClosedSession() && lastLogin_;
        if (!control_.isOpen() && snapshot_.state() != SessionState::Disconnected && !healNext)
            dropSession();
    } catch (...) {
        // Out of memory and the like: the session cannot be trusted to be in step.
        dropSession();
        throw;
    }
    if (waiter_.closing()) {
        close();
        if (!failure)
            failure = FtpFailure(FtpError::Cancelled, "the session was closed");
    }
    return failure;
}

void FtpSession::connect(const std::string& host, double port, const std::string& user, const std::string& password)
{
    lastLogin_.reset();
    leftBehind_.clear();
    login(host, port, user, password);
    rememberLogin(host, port, user, password);
}

void FtpSession::login(const std::string& host, double port, const std::string& user, const std::string& password)
{
    if (!std::isfinite(port) || port < 1 || port > 65535 || port != std::floor(port)) {
        throw FtpFailure(FtpError::InvalidArgument, "the port must be a whole number from 1 to 65535");
    }
    if (host.empty() || !isSendableArgument(host)) {
        throw FtpFailure(FtpError::HostNotResolved, "no valid host name given");
    }
    requireSendable(user, "user name");
    requireSendable(password, "password");

    setState(SessionState::Connecting);
    control_.setLostCode(FtpError::ConnectionRefused);
    try {
        const auto addresses = resolver_(host, static_cast<std::uint16_t>(port));
        if (addresses.empty())
            throw FtpFailure(FtpError::HostNotResolved, "cannot resolve host " + host);
        // Port 990 ("ftps") is implicit TLS: the server speaks TLS from the
        // first byte, the greeting included, and takes no AUTH TLS.
        const bool implicitTls =
            static_cast<std::uint16_t>(port) == ImplicitTlsPort && settings_.tlsMode != TlsMode::Off;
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
                secureImplicit(host, static_cast<std::uint16_t>(port));

            // One deadline for the greeting, however many "120 wait" come first.
            const Reply greeting = control_.finalReply(replyDeadline());
            if (greeting.code != 220) {
                throw FtpFailure(FtpError::ConnectionRefused, "the server refused service", greeting.text);
            }

            // FEAT before the login (RFC 2389 allows it): its answer also decides UTF-8 afterwards.
            // It goes out in one write with the next command, AUTH TLS (or USER
            // without TLS): nothing in the login depends on it before then.
            control_.sendAhead("FEAT");
            if (implicitTls || inTheClear || secureControl(host, static_cast<std::uint16_t>(port)))
                break;
        }

        // FEAT's reply is in when FEAT went out with AUTH TLS; otherwise it goes out with the login.
        std::optional<Reply> featReply = control_.takeAheadReply();
        const Reply reply = logIn(user, password, featReply);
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
Reply FtpSession::logIn(const std::string& user, const std::string& password, std::optional<Reply>& features)
{
    const bool featInThisWrite = !features;
    const bool together = control_.encrypted();
    if (together)
        control_.sendPair("USER " + user, "PASS " + password, "USER, PASS", replyDeadline());
    else
        control_.send("USER " + user, "USER " + user, replyDeadline());
    const Reply userReply = control_.readReply(replyDeadline());
    if (featInThisWrite)
        features = control_.takeAheadReply();
    if (userReply.code == 331 && !together)
        control_.send("PASS " + password, "PASS", replyDeadline());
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

bool FtpSession::askCaller(std::function<bool()> question)
{
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    runner_.post([answer, question = std::move(question)] {
        bool yes = false;
        try {
            yes = question();
        } catch (...) {
            // A question that cannot be asked is a No.
        }
        answer->set_value(yes);
    });
    // The user may take any time to answer; only closing the session ends the wait.
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (waiter_.closing())
            return false;
    }
    return future.get();
}

void FtpSession::notice(const std::string& text)
{
    if (text.empty())
        return;
    runner_.post([this, text] {
        if (handlers_.OnSecurityNotice)
            handlers_.OnSecurityNotice(text);
    });
}

// QUIT is sent and the connection closed without waiting for the 221: the
// answer changes nothing, a server still closing an uploaded file takes a
// good part of a second to give it, and a server that is gone gives none.
void FtpSession::close()
{
    if (control_.isOpen()) {
        try {
            listing_.reset();
            // A full send buffer is not waited for: the window may be closing.
            control_.send("QUIT", "QUIT", Waiter::Clock::now() + settings_.abortTimeout, false);
            control_.finishSending();
        } catch (const FtpFailure&) {
            // The server may already be gone; the session ends either way.
        }
    }
    dropSession();
    // Closed by the user: never opened again behind the user's back.
    lastLogin_.reset();
}

void FtpSession::requireIdle() const
{
    const SessionState state = snapshot_.state();
    if (state == SessionState::Disconnected || state == SessionState::Connecting) {
        throw FtpFailure(FtpError::NotConnected, "not connected");
    }
    if (state != SessionState::Idle)
        throw FtpFailure(FtpError::Busy, "a listing is still open");
}

void FtpSession::beginOperation()
{
    requireIdle();
    withdrawSentAhead();
}

void FtpSession::withdrawSentAhead()
{
    const auto sent = std::exchange(sentAhead_, std::nullopt);
    if (!sent || !control_.isOpen())
        return;
    trace::note("download", "the one sent ahead is withdrawn");
    data_.withdraw(sent->timed, "RETR " + sent->remoteName);
}

void FtpSession::requireSendable(const std::string& argument, const char* what)
{
    if (!isSendableArgument(argument)) {
        throw FtpFailure(FtpError::InvalidArgument, std::string("the ") + what + " holds CR, LF or NUL");
    }
}

void FtpSession::requireName(const std::string& name, const char* what)
{
    requireSendable(name, what);
    if (name.empty())
        throw FtpFailure(FtpError::InvalidArgument, std::string("no ") + what + " given");
}

void FtpSession::expectPositive(const Reply& reply) const
{
    if (reply.kind() != 2)
        control_.refused(reply);
}

void FtpSession::takeRemoteDirectory(const Reply& reply)
{
    if (reply.code != 257)
        control_.refused(reply);
    const auto path = parsePwdPath(reply.text);
    if (!path)
        throw FtpFailure(FtpError::BadReply, "cannot read the directory in the reply to PWD", reply.text);
    snapshot_.setRemoteDirectory(*path);
}

void FtpSession::setType(char type)
{
    if (traits_.type == type)
        return;
    traits_.type = 0;
    expectPositive(command(std::string("TYPE ") + type));
    traits_.type = type;
}

void FtpSession::changeDirectory(const std::string& path)
{
    beginOperation();
    requireName(path, "directory name");
    const bool listedAsDirectory = listed_.isDirectory(path);
    listed_.clear();
    const std::string change = path == ".." ? "CDUP" : "CWD " + path;
    if (const auto known = pathAfterChange(snapshot_.remoteDirectory(), path, listedAsDirectory)) {
        expectPositive(command(change));
        snapshot_.setRemoteDirectory(*known);
        return;
    }
    // PWD goes out in the same write: after a refused change its answer is dropped.
    control_.sendAhead(change);
    const Reply directory = command("PWD");
    control_.expectAheadPositive();
    takeRemoteDirectory(directory);
}

void FtpSession::makeDirectory(const std::string& name)
{
    beginOperation();
    requireName(name, "directory name");
    expectPositive(command("MKD", name));
}

void FtpSession::removeDirectory(const std::string& name)
{
    beginOperation();
    requireName(name, "directory name");
    listed_.forget(name);
    expectPositive(command("RMD", name));
}

void FtpSession::deleteFile(const std::string& name)
{
    beginOperation();
    requireName(name, "file name");
    listed_.forget(name);
    expectPositive(command("DELE", name));
}

}  // namespace quindo::engine
