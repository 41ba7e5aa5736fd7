#include "connection/engine/FtpClient.h"

#include <cmath>

#include "connection/FtpErrorCodes.h"
#include "connection/engine/DownloadTarget.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/ReplyParsing.h"

namespace quindo::engine {

FtpClient::FtpClient(FtpSettings settings)
    : settings_(settings), slices_(settings.hookInterval), control_(slices_), resolver_(systemResolver()) {}

FtpClient::~FtpClient() = default;

void FtpClient::setSettings(const FtpSettings& settings) {
    settings_ = settings;
    slices_.setInterval(settings.hookInterval);
}

void FtpClient::setState(SessionState state) {
    if (state == SessionState::Disconnected) {
        listing_.reset();
        control_.close();
        epsvRefused_ = false;
        tls_ = TlsState{};
        type_ = 0;
        remoteDirectory_.clear();
    }
    if (state != SessionState::Listing) listing_.reset();
    state_ = state;
}

void FtpClient::raise(const FtpFailure& failure) {
    if (OnFtpError) OnFtpError(failure.code(), failure.what(), failure.serverReply());
}

bool FtpClient::guarded(const std::function<void()>& body) {
    if (inCall_) {
        raise(FtpFailure(FtpError::Busy, "another operation of the FTP session is running"));
        return false;
    }
    inCall_ = true;
    slices_.clearStop();
    bool ok = true;
    try {
        body();
    } catch (const FtpFailure& failure) {
        ok = false;
        if (state_ == SessionState::Transferring) setState(SessionState::Idle);
        if (!control_.isOpen() && state_ != SessionState::Disconnected) setState(SessionState::Disconnected);
        raise(failure);
    } catch (...) {
        // Out of memory and the like: the session cannot be trusted to be in step.
        setState(SessionState::Disconnected);
        inCall_ = false;
        throw;
    }
    inCall_ = false;
    if (disconnectPending_) {
        disconnectPending_ = false;
        closeSession();
    }
    return ok;
}

bool FtpClient::IsConnected() const {
    return state_ != SessionState::Disconnected && state_ != SessionState::Connecting && !disconnectPending_;
}

bool FtpClient::IsEncrypted() const { return IsConnected() && control_.encrypted(); }

bool FtpClient::Connect() {
    if (IsConnected() || inCall_) {
        raise(FtpFailure(FtpError::Busy, "a session is already open"));
        return false;
    }
    // A refusal is not a failure of the call: the event tells which refusal it was.
    guarded([this] { login(); });
    return true;
}

void FtpClient::login() {
    const double port = ServerPort;
    if (!std::isfinite(port) || port < 1 || port > 65535 || port != std::floor(port)) {
        throw FtpFailure(FtpError::InvalidArgument, "the port must be a whole number from 1 to 65535");
    }
    if (ServerHost.empty() || !isSendableArgument(ServerHost)) {
        throw FtpFailure(FtpError::HostNotResolved, "no valid host name given");
    }
    requireSendable(LoginUser, "user name");
    requireSendable(LoginPassword, "password");

    setState(SessionState::Connecting);
    control_.setLostCode(FtpError::ConnectionRefused);
    try {
        const auto addresses = resolver_(ServerHost, static_cast<std::uint16_t>(port));
        if (addresses.empty()) throw FtpFailure(FtpError::HostNotResolved, "cannot resolve host " + ServerHost);
        auto connected = connectTcp(addresses, slices_, EventSlices::Clock::now() + settings_.connectTimeout, false);
        if (connected.outcome == ConnectResult::Outcome::TimedOut) {
            throw FtpFailure(FtpError::TimedOut, "timed out connecting to " + connected.detail);
        }
        if (connected.outcome != ConnectResult::Outcome::Connected) {
            throw FtpFailure(FtpError::ConnectionRefused, "cannot connect: " + connected.detail);
        }
        control_.open(std::move(connected.fd));

        Reply greeting = control_.readReply(settings_.replyTimeout);
        while (greeting.code == 120) greeting = control_.readReply(settings_.replyTimeout);
        if (greeting.code != 220) {
            throw FtpFailure(FtpError::ConnectionRefused, "the server refused service", greeting.text);
        }

        // FEAT before the login (RFC 2389 allows it): its answer also decides UTF-8 afterwards.
        const Reply features = command("FEAT");
        const bool utf8 = features.code == 211 && featOffersUtf8(features.text);
        secureControl(ServerHost, static_cast<std::uint16_t>(port));

        Reply reply = command("USER", LoginUser);
        if (reply.code == 331) {
            control_.send("PASS " + LoginPassword, "PASS", settings_.replyTimeout);
            reply = control_.readReply(settings_.replyTimeout);
        }
        if (reply.kind() != 2) throw FtpFailure(FtpError::LoginRefused, "the server refused the login", reply.text);
        control_.setLostCode(FtpError::NotConnected);
        setState(SessionState::Idle);

        if (control_.encrypted()) {
            // RFC 4217: PBSZ 0 then PROT P, so that listings and files are encrypted too.
            expectPositive(command("PBSZ 0"));
            expectPositive(command("PROT P"));
            tls_.protectedData = true;
        }
        if (utf8) command("OPTS UTF8 ON");
        setType('I');
        refreshRemoteDirectory();
    } catch (const FtpFailure&) {
        setState(SessionState::Disconnected);
        throw;
    }
}

void FtpClient::secureControl(const std::string& host, std::uint16_t port) {
    if (settings_.tlsMode == TlsMode::Off) return;
    const auto known = known_.find(host, port);
    notice(known_.problem());
    const std::string server = host + ":" + std::to_string(port);
    const Reply auth = command("AUTH TLS");
    if (auth.code != 234) {
        // Nothing more is sent on a refusal: the password stays unsent.
        if (settings_.tlsMode == TlsMode::Require) {
            control_.close();
            throw FtpFailure(FtpError::DowngradeRefused, "the server offers no encryption (AUTH TLS)", auth.text);
        }
        if (known && known->usedTls && !(OnDowngradeQuestion && OnDowngradeQuestion(server))) {
            control_.close();
            throw FtpFailure(FtpError::DowngradeRefused,
                             server + " was reached with TLS before and offers no encryption now", auth.text);
        }
        return;
    }
    if (!tls_.context) tls_.context = std::make_unique<TlsContext>(settings_.extraTrustFile);
    control_.startTls(*tls_.context, host, settings_.replyTimeout);
    checkCertificate(host, port, known);
    if (!known_.rememberTls(host, port)) notice(known_.problem());
}

// A certificate the system's store and the host name vouch for is taken;
// otherwise only the one the user accepted for this server, or the user's
// answer now. Until then no FTP command goes over the channel.
void FtpClient::checkCertificate(const std::string& host, std::uint16_t port,
                                 const std::optional<KnownServers::Entry>& known) {
    const TlsChannel& channel = *control_.tls();
    if (channel.verified()) return;
    CertificateQuestion question{host + ":" + std::to_string(port), channel.certificate(), channel.verifyProblem(), false};
    if (known && !known->certificate.empty()) {
        if (known->certificate == question.certificate.sha256) return;
        question.changed = true;
    }
    if (!(OnCertificateQuestion && OnCertificateQuestion(question))) {
        control_.close();
        throw FtpFailure(FtpError::CertificateRefused,
                         (question.changed ? "the server's certificate changed and was not trusted: "
                                           : "the server's certificate was not trusted: ") + question.problem);
    }
    if (!known_.rememberCertificate(host, port, question.certificate.sha256)) notice(known_.problem());
}

void FtpClient::protectData(Transport& data) {
    const TlsSession session = control_.tls()->session();
    try {
        data.startTls(*tls_.context, ServerHost, &session, true, slices_,
                      EventSlices::Clock::now() + settings_.connectTimeout, true);
    } catch (const FtpFailure&) {
        // The server is in the middle of the command: it has to be aborted.
        abortData(data);
        throw;
    }
    // A full handshake instead of a resumption must at least show the control connection's certificate.
    if (!data.tls()->resumed() && data.tls()->certificate().sha256 != control_.tls()->certificate().sha256) {
        abortData(data);
        throw FtpFailure(FtpError::TlsHandshakeFailed, "the data connection presented another certificate");
    }
}

void FtpClient::notice(const std::string& text) const {
    if (!text.empty() && OnSecurityNotice) OnSecurityNotice(text);
}

bool FtpClient::Disconnect() {
    if (state_ == SessionState::Disconnected) return true;
    if (inCall_) {
        // Called from inside a running call (the window closing): that call
        // stops at its next slice and the session is closed when it returns.
        // A download under way is removed now, as the program may end before
        // the call gets to clean up.
        if (download_) download_->abandon();
        disconnectPending_ = true;
        slices_.requestStop();
        return true;
    }
    closeSession();
    return true;
}

// QUIT is sent and the connection closed without waiting for the 221: the
// answer changes nothing, a server still closing an uploaded file takes a
// good part of a second to give it, and a server that is gone gives none.
void FtpClient::closeSession() {
    if (control_.isOpen()) {
        try {
            listing_.reset();
            control_.send("QUIT", "QUIT", settings_.abortTimeout);
            control_.finishSending();
        } catch (const FtpFailure&) {
            // The server may already be gone; the session ends either way.
        }
    }
    setState(SessionState::Disconnected);
}

void FtpClient::requireIdle() const {
    if (state_ == SessionState::Disconnected || state_ == SessionState::Connecting) {
        throw FtpFailure(FtpError::NotConnected, "not connected");
    }
    if (state_ != SessionState::Idle) throw FtpFailure(FtpError::Busy, "a listing is still open");
}

void FtpClient::requireSendable(const std::string& argument, const char* what) {
    if (!isSendableArgument(argument)) {
        throw FtpFailure(FtpError::InvalidArgument, std::string("the ") + what + " holds CR, LF or NUL");
    }
}

Reply FtpClient::command(const std::string& line) {
    control_.send(line, line, settings_.replyTimeout);
    return control_.readReply(settings_.replyTimeout);
}

Reply FtpClient::command(const std::string& verb, const std::string& argument) {
    return command(verb + " " + argument);
}

void FtpClient::expectPositive(const Reply& reply) const {
    if (reply.kind() != 2) refused(reply);
}

void FtpClient::refused(const Reply& reply) const {
    if (reply.kind() == 4 || reply.kind() == 5) {
        throw FtpFailure(FtpError::CommandRefused, "the server refused " + control_.lastCommand(), reply.text);
    }
    throw FtpFailure(FtpError::BadReply, "unexpected reply to " + control_.lastCommand(), reply.text);
}

void FtpClient::refreshRemoteDirectory() {
    const Reply reply = command("PWD");
    if (reply.code != 257) refused(reply);
    const auto path = parsePwdPath(reply.text);
    if (!path) throw FtpFailure(FtpError::BadReply, "cannot read the directory in the reply to PWD", reply.text);
    remoteDirectory_ = *path;
}

void FtpClient::setType(char type) {
    if (type_ == type) return;
    type_ = 0;
    expectPositive(command(std::string("TYPE ") + type));
    type_ = type;
}

bool FtpClient::ChangeDirectory(const std::string& path) {
    return guarded([&] {
        requireIdle();
        requireSendable(path, "directory name");
        if (path.empty()) throw FtpFailure(FtpError::InvalidArgument, "no directory name given");
        expectPositive(path == ".." ? command("CDUP") : command("CWD", path));
        refreshRemoteDirectory();
    });
}

bool FtpClient::MakeDirectory(const std::string& name) {
    return guarded([&] {
        requireIdle();
        requireSendable(name, "directory name");
        if (name.empty()) throw FtpFailure(FtpError::InvalidArgument, "no directory name given");
        expectPositive(command("MKD", name));
    });
}

bool FtpClient::RemoveDirectory(const std::string& name) {
    return guarded([&] {
        requireIdle();
        requireSendable(name, "directory name");
        if (name.empty()) throw FtpFailure(FtpError::InvalidArgument, "no directory name given");
        expectPositive(command("RMD", name));
    });
}

bool FtpClient::DeleteFile(const std::string& name) {
    return guarded([&] {
        requireIdle();
        requireSendable(name, "file name");
        if (name.empty()) throw FtpFailure(FtpError::InvalidArgument, "no file name given");
        expectPositive(command("DELE", name));
    });
}

bool FtpClient::CancelStepOne() {
    if (state_ == SessionState::Transferring) slices_.requestStop();
    return true;
}

bool FtpClient::CancelStepTwo() {
    if (state_ == SessionState::Transferring) slices_.requestStop();
    return true;
}

}  // namespace quindo::engine
