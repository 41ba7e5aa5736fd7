#include "connection/engine/FtpClient.h"

#include <cmath>
#include <future>
#include <memory>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/RemotePath.h"
#include "connection/engine/ReplyParsing.h"

namespace quindo::engine {

namespace {

// How long Disconnect() from inside a call waits for the call to wind down.
constexpr std::chrono::seconds DisconnectLimit{1};

}  // namespace

FtpClient::FtpClient(FtpSettings settings)
    : settings_(settings), control_(waiter_), resolver_(systemResolver()), runner_(settings.hookInterval)
{ }

FtpClient::~FtpClient() = default;

void FtpClient::setSettings(const FtpSettings& settings)
{
    settings_ = settings;
    runner_.setInterval(settings.hookInterval);
}

void FtpClient::setState(SessionState state)
{
    if (state == SessionState::Disconnected) {
        listing_.reset();
        control_.close();
        healNext_ = false;
        epsvRefused_ = false;
        epsvWorks_ = false;
        earlyDataCommand_ = true;
        sizeIn150_ = false;
        listed_.clear();
        tls_ = TlsState{};
        encrypted_ = false;
        type_ = 0;
        setRemoteDirectory({});
    }
    if (state != SessionState::Listing)
        listing_.reset();
    state_ = state;
}

void FtpClient::raise(const FtpFailure& failure)
{
    if (OnFtpError)
        OnFtpError(failure.code(), failure.what(), failure.serverReply());
}

bool FtpClient::runCall(const std::function<void()>& body)
{
    if (inCall_) {
        raise(FtpFailure(FtpError::Busy, "another operation of the FTP session is running"));
        return false;
    }
    inCall_ = true;
    waiter_.clear();
    std::optional<FtpFailure> failure;
    try {
        runner_.run([&] { failure = perform(body); });
    } catch (...) {
        inCall_ = false;
        throw;
    }
    inCall_ = false;
    disconnectPending_ = false;
    if (failure)
        raise(*failure);
    return !failure;
}

std::optional<FtpFailure> FtpClient::perform(const std::function<void()>& body)
{
    std::optional<FtpFailure> failure;
    healNext_ = false;
    try {
        body();
    } catch (const FtpFailure& thrown) {
        failure = thrown;
        if (state_ == SessionState::Transferring)
            setState(SessionState::Idle);
        if (!control_.isOpen() && state_ != SessionState::Disconnected && !healNext_)
            setState(SessionState::Disconnected);
    } catch (...) {
        // Out of memory and the like: the session cannot be trusted to be in step.
        setState(SessionState::Disconnected);
        throw;
    }
    if (waiter_.closing()) {
        closeSession();
        if (!failure)
            failure = FtpFailure(FtpError::Cancelled, "the session was closed");
    }
    return failure;
}

bool FtpClient::IsConnected() const
{
    const SessionState state = state_;
    return state != SessionState::Disconnected && state != SessionState::Connecting && !disconnectPending_;
}

bool FtpClient::IsEncrypted() const
{
    return IsConnected() && encrypted_;
}

bool FtpClient::Connect()
{
    if (IsConnected() || inCall_) {
        raise(FtpFailure(FtpError::Busy, "a session is already open"));
        return false;
    }
    // A refusal is not a failure of the call: the event tells which refusal it was.
    runCall([this, host = ServerHost, port = ServerPort, user = LoginUser, password = LoginPassword] {
        lastLogin_.reset();
        login(host, port, user, password);
        rememberLogin(host, port, user, password);
    });
    return true;
}

void FtpClient::login(const std::string& host, double port, const std::string& user, const std::string& password)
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

        // One deadline for the greeting, however many "120 wait" come first.
        const Reply greeting = finalReply(replyDeadline());
        if (greeting.code != 220) {
            throw FtpFailure(FtpError::ConnectionRefused, "the server refused service", greeting.text);
        }

        // FEAT before the login (RFC 2389 allows it): its answer also decides UTF-8 afterwards.
        // It goes out in one write with the next command, AUTH TLS (or USER
        // without TLS): nothing in the login depends on it before then.
        control_.sendAhead("FEAT");
        secureControl(host, static_cast<std::uint16_t>(port));

        Reply reply = command("USER", user);
        const Reply features = control_.takeAheadReply().value_or(Reply{});
        const bool utf8 = features.code == 211 && featOffersUtf8(features.text);
        // A server that lists EPSV takes it: the first data command may go out right behind it.
        epsvWorks_ = features.code == 211 && featListsCommand(features.text, "EPSV");
        mdtmOffered_ = features.code == 211 && featListsCommand(features.text, "MDTM");
        if (reply.code == 331) {
            const auto deadline = replyDeadline();
            control_.send("PASS " + password, "PASS", deadline);
            reply = control_.readReply(deadline);
        }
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
            tls_.protectedData = true;
            encrypted_ = true;
        }
        takeRemoteDirectory(directory);
    } catch (const FtpFailure&) {
        setState(SessionState::Disconnected);
        throw;
    }
}

void FtpClient::secureControl(const std::string& host, std::uint16_t port)
{
    if (settings_.tlsMode == TlsMode::Off)
        return;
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
        if (settings_.tlsMode == TlsMode::Require || (reconnecting_ && lastLogin_->encrypted)) {
            control_.close();
            throw FtpFailure(FtpError::DowngradeRefused, "the server offers no encryption (AUTH TLS)", auth.text);
        }
        if (reachedWithTls
            && !askCaller([this, server] { return OnDowngradeQuestion && OnDowngradeQuestion(server); })) {
            control_.close();
            throw FtpFailure(FtpError::DowngradeRefused,
                             server + " was reached with TLS before and offers no encryption now", auth.text);
        }
        return;
    }
    if (!tls_.context)
        tls_.context = std::make_unique<TlsContext>(settings_.extraTrustFile);
    tls_.host = host;
    control_.startTls(*tls_.context, host, replyDeadline());
    checkCertificate(host, port, known);
    if (!known_.rememberTls(host, port))
        notice(known_.problem());
}

// A certificate the system's store and the host name vouch for is taken;
// otherwise only the one the user accepted for this server, or the user's
// answer now. Until then no FTP command goes over the channel.
void FtpClient::checkCertificate(const std::string& host, std::uint16_t port,
                                 const std::optional<KnownServers::Entry>& known)
{
    const TlsChannel& channel = *control_.tls();
    if (channel.verified())
        return;
    // Logging in again: the certificate the user already took for this session is not asked about twice.
    if (reconnecting_ && channel.certificate().sha256 == lastLogin_->trustedCertificate)
        return;
    CertificateQuestion question{host + ":" + std::to_string(port), channel.certificate(), channel.verifyProblem(),
                                 false};
    if (known && !known->certificate.empty()) {
        if (known->certificate == question.certificate.sha256)
            return;
        question.changed = true;
    }
    if (!askCaller([this, question] { return OnCertificateQuestion && OnCertificateQuestion(question); })) {
        control_.close();
        throw FtpFailure(FtpError::CertificateRefused,
                         (question.changed ? "the server's certificate changed and was not trusted: "
                                           : "the server's certificate was not trusted: ")
                             + question.problem);
    }
    if (!known_.rememberCertificate(host, port, question.certificate.sha256))
        notice(known_.problem());
}

void FtpClient::protectData(Transport& data)
{
    const TlsSession session = control_.tls()->session();
    try {
        data.startTls(*tls_.context, tls_.host, &session, waiter_, Waiter::Clock::now() + settings_.connectTimeout,
                      true);
    } catch (const FtpFailure& failure) {
        // The server is in the middle of the command: it has to be aborted
        // (a cancel is aborted by the transfer that runs this).
        if (failure.code() != FtpError::Cancelled)
            abortData(data);
        throw;
    }
    // A full handshake instead of a resumption must at least show the control connection's certificate.
    if (!data.tls()->resumed() && data.tls()->certificate().sha256 != control_.tls()->certificate().sha256) {
        abortData(data);
        throw FtpFailure(FtpError::TlsHandshakeFailed, "the data connection presented another certificate");
    }
}

bool FtpClient::askCaller(std::function<bool()> question)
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

void FtpClient::notice(const std::string& text)
{
    if (text.empty())
        return;
    runner_.post([this, text] {
        if (OnSecurityNotice)
            OnSecurityNotice(text);
    });
}

bool FtpClient::Disconnect()
{
    if (inCall_) {
        // From inside a running call: the worker abandons it at once (every
        // wait watches for this) and closes the session before it ends.
        disconnectPending_ = true;
        waiter_.requestClose();
        // A call that ended just before the request left the session open;
        // the worker is idle then, so it is closed from here.
        if (runner_.waitForEnd(DisconnectLimit) && state_ != SessionState::Disconnected)
            closeSession();
        return true;
    }
    if (state_ == SessionState::Disconnected)
        return true;
    closeSession();
    return true;
}

// QUIT is sent and the connection closed without waiting for the 221: the
// answer changes nothing, a server still closing an uploaded file takes a
// good part of a second to give it, and a server that is gone gives none.
void FtpClient::closeSession()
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
    setState(SessionState::Disconnected);
    // Closed by the user: never opened again behind the user's back.
    lastLogin_.reset();
}

void FtpClient::requireIdle() const
{
    const SessionState state = state_;
    if (state == SessionState::Disconnected || state == SessionState::Connecting) {
        throw FtpFailure(FtpError::NotConnected, "not connected");
    }
    if (state != SessionState::Idle)
        throw FtpFailure(FtpError::Busy, "a listing is still open");
}

void FtpClient::requireSendable(const std::string& argument, const char* what)
{
    if (!isSendableArgument(argument)) {
        throw FtpFailure(FtpError::InvalidArgument, std::string("the ") + what + " holds CR, LF or NUL");
    }
}

std::string FtpClient::RemoteDirectory() const
{
    const std::lock_guard lock(directoryMutex_);
    return remoteDirectory_;
}

void FtpClient::setRemoteDirectory(std::string path)
{
    const std::lock_guard lock(directoryMutex_);
    remoteDirectory_ = std::move(path);
}

Reply FtpClient::command(const std::string& line)
{
    const auto deadline = replyDeadline();
    control_.send(line, line, deadline);
    return control_.readReply(deadline);
}

Reply FtpClient::command(const std::string& verb, const std::string& argument)
{
    return command(verb + " " + argument);
}

Reply FtpClient::finalReply(Waiter::Clock::time_point deadline)
{
    Reply reply = control_.readReply(deadline);
    while (reply.kind() == 1)
        reply = control_.readReply(deadline);
    return reply;
}

void FtpClient::expectPositive(const Reply& reply) const
{
    if (reply.kind() != 2)
        refused(reply);
}

void FtpClient::refused(const Reply& reply) const
{
    if (reply.kind() == 4 || reply.kind() == 5) {
        throw FtpFailure(FtpError::CommandRefused, "the server refused " + control_.lastCommand(), reply.text);
    }
    throw FtpFailure(FtpError::BadReply, "unexpected reply to " + control_.lastCommand(), reply.text);
}

void FtpClient::takeRemoteDirectory(const Reply& reply)
{
    if (reply.code != 257)
        refused(reply);
    const auto path = parsePwdPath(reply.text);
    if (!path)
        throw FtpFailure(FtpError::BadReply, "cannot read the directory in the reply to PWD", reply.text);
    setRemoteDirectory(*path);
}

void FtpClient::setType(char type)
{
    if (type_ == type)
        return;
    type_ = 0;
    expectPositive(command(std::string("TYPE ") + type));
    type_ = type;
}

bool FtpClient::ChangeDirectory(const std::string& path)
{
    return runOperation([this, path] {
        requireIdle();
        requireSendable(path, "directory name");
        if (path.empty())
            throw FtpFailure(FtpError::InvalidArgument, "no directory name given");
        const bool listedAsDirectory = listed_.isDirectory(path);
        listed_.clear();
        const std::string change = path == ".." ? "CDUP" : "CWD " + path;
        if (const auto known = pathAfterChange(RemoteDirectory(), path, listedAsDirectory)) {
            expectPositive(command(change));
            setRemoteDirectory(*known);
            return;
        }
        // PWD goes out in the same write: after a refused change its answer is dropped.
        control_.sendAhead(change);
        const Reply directory = command("PWD");
        control_.expectAheadPositive();
        takeRemoteDirectory(directory);
    });
}

bool FtpClient::MakeDirectory(const std::string& name)
{
    return runOperation([this, name] {
        requireIdle();
        requireSendable(name, "directory name");
        if (name.empty())
            throw FtpFailure(FtpError::InvalidArgument, "no directory name given");
        expectPositive(command("MKD", name));
    });
}

bool FtpClient::RemoveDirectory(const std::string& name)
{
    return runOperation([this, name] {
        requireIdle();
        requireSendable(name, "directory name");
        if (name.empty())
            throw FtpFailure(FtpError::InvalidArgument, "no directory name given");
        listed_.forget(name);
        expectPositive(command("RMD", name));
    });
}

bool FtpClient::DeleteFile(const std::string& name)
{
    return runOperation([this, name] {
        requireIdle();
        requireSendable(name, "file name");
        if (name.empty())
            throw FtpFailure(FtpError::InvalidArgument, "no file name given");
        listed_.forget(name);
        expectPositive(command("DELE", name));
    });
}

bool FtpClient::CancelStepOne()
{
    if (inCall_ && (state_ == SessionState::Transferring || reconnecting_))
        waiter_.requestCancel();
    return true;
}

bool FtpClient::CancelStepTwo()
{
    return CancelStepOne();
}

}  // namespace quindo::engine
