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
        // Remembered even when the operation could not log in again at once.
        if (control_.lostReplySentTogether() && !control_.oneAtATime() && lastLogin_)
            sendOneAtATime(lastLogin_->host, static_cast<std::uint16_t>(lastLogin_->port));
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
            control_.send("QUIT", Waiter::Clock::now() + settings_.abortTimeout, false);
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
