#include "connection/engine/FtpSession.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <future>
#include <memory>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/Download.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/RemotePath.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/Trace.h"
#include "connection/engine/UploadSource.h"

namespace quindo::engine {

FtpSession::FtpSession(Waiter& waiter, CallRunner& runner, SessionSnapshot& snapshot, const FtpComponent& handlers)
    : waiter_(waiter), runner_(runner), snapshot_(snapshot), handlers_(handlers), resolver_(systemResolver()),
      control_(waiter),
      data_(control_, waiter, settings_, traits_), link_{waiter_, settings_, control_, data_, traits_, listed_}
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
    link_.begun.reset();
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
    withdrawBegunDownload();
}

void FtpSession::withdrawBegunDownload()
{
    if (const auto begun = std::exchange(link_.begun, std::nullopt))
        begun->withdraw(link_);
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

void FtpSession::openListing(const std::string& mask, bool detailed)
{
    beginOperation();
    requireSendable(mask, "listing mask");
    Transport data;
    data_.start(data, detailed ? "LIST" : "NLST", mask);
    // Only a long listing of the working directory itself tells its files' sizes.
    if (detailed && mask.empty())
        listed_.startListing();
    listing_.start(std::move(data), {settings_.maxListingLines, settings_.maxListingBytes});
    setState(SessionState::Listing);
}

ListedLines FtpSession::readLines(std::optional<FtpFailure>& pastBounds)
{
    ListedLines lines;
    std::string_view line = listing_.nextLine(waiter_, settings_.dataIdleTimeout);
    listed_.addLine(line);
    lines.add(line);
    try {
        while (!line.empty()) {
            const auto next = listing_.bufferedLine();
            if (!next)
                break;
            line = *next;
            listed_.addLine(line);
            lines.add(line);
        }
    } catch (const FtpFailure& failure) {
        // Nothing more is read: closing the listing aborts the rest.
        pastBounds = failure;
    }
    return lines;
}

void FtpSession::closeListing(bool unreadLines)
{
    if (unreadLines || !listing_.reachedEnd()) {
        // Closed early or broken: the server's answer to LIST is swept up by the abort.
        listed_.finishListing(false);
        data_.abort(listing_.data());
        listing_.reset();
        setState(SessionState::Idle);
        return;
    }
    listing_.reset();
    trace::note("data", "the listing ended");
    setState(SessionState::Idle);
    const Reply reply = control_.finalReply(replyDeadline());
    listed_.finishListing(reply.kind() == 2);
    if (reply.kind() != 2)
        control_.refused(reply);
}

void FtpSession::rememberLogin(const std::string& host, double port, const std::string& user,
                               const std::string& password)
{
    LoginRecord record{host, port, user, password, control_.encrypted(), {}};
    if (record.encrypted)
        record.trustedCertificate = control_.tls()->certificate().sha256;
    lastLogin_ = std::move(record);
}

void FtpSession::healing(const std::function<void()>& operation, const std::function<void(bool)>& announce)
{
    recovery_ = SessionRecovery{snapshot_.state() == SessionState::Idle && lastLogin_.has_value(),
                                false,
                                snapshot_.remoteDirectory(),
                                announce,
                                {}};
    std::string why;
    try {
        operation();
        return;
    } catch (const FtpFailure& failure) {
        if (!SessionRecovery::sessionLost(failure, control_) || recovery_.sentData || !recovery_.takeRetry(waiter_))
            throw;
        why = failure.what();
    }
    reconnect(why);
    operation();
}

void FtpSession::reconnect(const std::string& why)
{
    const LoginRecord record = *lastLogin_;
    if (control_.lostReplySentTogether() && !control_.oneAtATime())
        sendOneAtATime(record.host, static_cast<std::uint16_t>(record.port));
    // A server whose EPSV replies cannot be read stays on PASV in the new
    // session too, and one whose passive mode cannot work on active mode.
    const ServerTraits learned = traits_;
    dropSession();
    trace::note("login", "again after " + why);
    snapshot_.setReconnecting(true);
    recovery_.announceReconnection(runner_, true);
    struct Over {
        FtpSession& session;
        ~Over()
        {
            session.snapshot_.setReconnecting(false);
            session.recovery_.announceReconnection(session.runner_, false);
        }
    } over{*this};
    openSession(record.host, record.port, record.user, record.password);
    traits_.epsvRefused = learned.epsvRefused;
    traits_.activeNeeded = learned.activeNeeded;
    traits_.eprtRefused = learned.eprtRefused;
    traits_.epsvWorks = traits_.epsvWorks && !traits_.activeNeeded;
    const std::string& directory = recovery_.directory;
    if (!directory.empty() && directory != snapshot_.remoteDirectory()) {
        requireSendable(directory, "directory name");
        expectPositive(command("CWD", directory));
        snapshot_.setRemoteDirectory(directory);
    }
}

void FtpSession::transfer(Transport& data, ProgressReporter& progress, const std::function<void()>& steps)
{
    // A cancel is taken from here on; the first event comes after, so that
    // the stop button it shows always works. A server may hold RETR or STOR
    // a long while before it answers.
    setState(SessionState::Transferring);
    progress.begin();
    try {
        steps();
    } catch (const FtpFailure& failure) {
        // A cancel may come in any phase, while a command's reply is awaited
        // too: the abort sweeps up whatever the server still has to say.
        if (failure.code() == FtpError::Cancelled && !waiter_.closing() && control_.isOpen()) {
            // With the next file's RETR held by the server behind this one's
            // final reply, an abort may not be read before that file starts:
            // the session is closed instead, within the second a cancel has.
            if (std::exchange(link_.begun, std::nullopt))
                data_.giveUpSession("cancel");
            else
                data_.abort(data);
        }
        throw;
    }
    setState(SessionState::Idle);
}

void FtpSession::download(const WorkingDirectory& localDir, const std::string& localName, const std::string& remoteName,
                          bool binary, const ProgressReporter::Sink& sink, const std::string& next)
{
    requireIdle();
    // What was begun ahead was begun for a binary download of this very name.
    if (!link_.begun || !link_.begun->carriedOnBy(remoteName, binary))
        withdrawBegunDownload();
    requireName(remoteName, "remote file name");
    if (!isSafeLocalName(localName)) {
        throw FtpFailure(FtpError::InvalidArgument, "\"" + localName + "\" cannot be a local file name");
    }
    Download download(link_, localDir.take(), {remoteName, localName, binary, next}, sink);
    try {
        runDownload(download);
    } catch (const FtpFailure&) {
        // A batch goes on after a failed file only once the user has read
        // why: the server must not hold the next file's RETR that long.
        withdrawBegunDownload();
        throw;
    }
}

void FtpSession::runDownload(Download& download)
{
    const auto attempt = [&] { transfer(download.data(), download.progress(), [&] { download.attempt(); }); };
    try {
        attempt();
        return;
    } catch (const FtpFailure& failure) {
        const bool lost = SessionRecovery::sessionLost(failure, control_);
        if (!(lost || download.brokeInLiveSession(failure)) || !recovery_.takeRetry(waiter_))
            throw;
        if (lost)
            reconnect(failure.what());
        download.prepareRetry();
    }
    attempt();
}

void FtpSession::upload(const WorkingDirectory& localDir, const std::string& localName, const std::string& remoteName,
                        bool binary, const ProgressReporter::Sink& sink)
{
    beginOperation();
    requireName(remoteName, "remote file name");
    if (localName.empty() || localName.find('\0') != std::string::npos) {
        throw FtpFailure(FtpError::InvalidArgument, "no valid local file name given");
    }
    struct stat info { };
    const UniqueFd file = openUploadSource(localDir.take().get(), localName, info);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Transport data;
    ProgressReporter progress(sink);
    Upload job({control_, data_, traits_, listed_, waiter_, settings_, leftBehind_, snapshot_.remoteDirectory()},
               remoteName, binary, recovery_.partialUpload);
    try {
        transfer(data, progress, [&] {
            setType(binary ? 'I' : 'A');
            job.run(data, file.get(), info.st_size, progress);
        });
    } catch (const FtpFailure& failure) {
        recovery_.sentData = job.sentInPlace();
        job.abandon(failure);
        throw;
    }
}

}  // namespace quindo::engine
