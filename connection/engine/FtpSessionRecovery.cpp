// Sessions that heal: servers close idle sessions (most after 5 to 15
// minutes, with or without a 421), and long downloads break half-way. An
// operation that finds its session closed by the server logs in again once
// and runs again; a binary download that broke resumes once where it broke.

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/DownloadTarget.h"
#include "connection/engine/FtpSession.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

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
    recovery_ = Recovery{snapshot_.state() == SessionState::Idle && lastLogin_.has_value(),
                         false,
                         snapshot_.remoteDirectory(),
                         announce,
                         {}};
    std::string why;
    try {
        operation();
        return;
    } catch (const FtpFailure& failure) {
        if (!sessionLost(failure) || recovery_.sentData || !takeRetry())
            throw;
        why = failure.what();
    }
    reconnect(why);
    operation();
}

// ControlConnection turns a 421 or a closed connection into NotConnected and
// closes its side; a time-out is not a lost session (the server may still be
// busy, and a second try would wait as long again).
bool FtpSession::sessionLost(const FtpFailure& failure) const
{
    return failure.code() == FtpError::NotConnected && !control_.isOpen();
}

bool FtpSession::takeRetry()
{
    if (!recovery_.allowed || waiter_.cancelled())
        return false;
    recovery_.allowed = false;
    return true;
}

void FtpSession::reconnect(const std::string& why)
{
    const LoginRecord record = *lastLogin_;
    // A server whose EPSV replies cannot be read stays on PASV in the new session too.
    const bool epsvRefused = traits_.epsvRefused;
    dropSession();
    trace::note("login", "again after " + why);
    snapshot_.setReconnecting(true);
    announceReconnection(true);
    struct Over {
        FtpSession& session;
        ~Over()
        {
            session.snapshot_.setReconnecting(false);
            session.announceReconnection(false);
        }
    } over{*this};
    login(record.host, record.port, record.user, record.password);
    traits_.epsvRefused = epsvRefused;
    const std::string& directory = recovery_.directory;
    if (!directory.empty() && directory != snapshot_.remoteDirectory()) {
        requireSendable(directory, "directory name");
        expectPositive(command("CWD", directory));
        snapshot_.setRemoteDirectory(directory);
    }
}

void FtpSession::announceReconnection(bool reconnecting)
{
    if (!recovery_.announce)
        return;
    try {
        runner_.post([handler = recovery_.announce, reconnecting] { handler(reconnecting); });
    } catch (const std::bad_alloc&) {
        // The status line is a courtesy; the operation goes on without it.
    }
}

void FtpSession::downloadWithRetry(Transport& data, DownloadTarget& target, bool binary, Resume& resume,
                                   ProgressReporter& progress, const std::function<void()>& steps)
{
    try {
        transfer(data, progress, steps);
        return;
    } catch (const FtpFailure& failure) {
        const bool lost = sessionLost(failure);
        const std::int64_t have = target.size();
        // A transfer cut while the session lives on: the data connection broke,
        // or the server ended it with 425 or 426 (both failures carry the
        // server's final reply). Not a file the server called complete that
        // came short of its size, nor one longer than announced, nor a cancel,
        // a time-out or a local fault.
        const bool broken = failure.code() == FtpError::DataConnectionFailed && !failure.serverReply().empty()
            && control_.isOpen() && have > 0 && (resume.announced < 0 || have < resume.announced);
        if (!(lost || broken) || !takeRetry())
            throw;
        if (lost)
            reconnect(failure.what());
        resume.keep = binary ? have : 0;
        if (resume.keep == 0)
            target.keepFirst(0);
    }
    data.reset();
    transfer(data, progress, steps);
}

// RFC 3659 section 5: REST in stream mode takes the count of bytes to skip,
// and 350 accepts it; it goes right before RETR. A file whose size or time
// changed since the break is not pieced together from two versions: a file
// replaced by another of the same size shows only in its time.
std::int64_t FtpSession::restartAt(DownloadTarget& target, const Resume& resume, std::int64_t size,
                                   const std::optional<std::string>& modified)
{
    if (resume.keep == 0)
        return 0;
    const bool sameSize = size >= 0 && size == resume.announced;
    const bool timed = traits_.mdtmOffered || resume.modified;
    const bool sameTime = !timed || (resume.modified && modified == resume.modified);
    if (sameSize && sameTime && command("REST", std::to_string(resume.keep)).code == 350) {
        target.keepFirst(resume.keep);
        return resume.keep;
    }
    target.keepFirst(0);
    return 0;
}

}  // namespace quindo::engine
