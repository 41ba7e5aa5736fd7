#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/DataPump.h"
#include "connection/engine/DownloadTarget.h"
#include "connection/engine/FtpClient.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/UploadSource.h"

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

// Passive mode (RFC 2428 EPSV, then RFC 959 PASV): the address in a PASV
// reply is never used, the data connection goes to the control connection's
// peer, so a server cannot send the client to a third host. A refused EPSV,
// or a 229 whose port cannot be read, leaves PASV for the rest of the session.
std::uint16_t FtpClient::passivePort()
{
    if (!epsvRefused_) {
        const Reply reply = command("EPSV");
        if (const auto port = epsvPort(reply)) {
            epsvWorks_ = true;
            return *port;
        }
    }
    const Reply reply = command("PASV");
    if (reply.code != 227)
        refused(reply);
    const auto port = parsePasvPort(reply.text);
    if (!port)
        throw FtpFailure(FtpError::BadReply, "cannot read the port in the reply to PASV", reply.text);
    return *port;
}

std::optional<std::uint16_t> FtpClient::epsvPort(const Reply& reply)
{
    const auto port = reply.code == 229 ? parseEpsvPort(reply.text) : std::nullopt;
    if (reply.kind() == 4 || reply.kind() == 5 || (reply.code == 229 && !port)) {
        epsvRefused_ = true;
    } else if (reply.code != 229) {
        refused(reply);
    }
    return port;
}

// The connect is started, not waited for.
Transport FtpClient::connectData(std::uint16_t port)
{
    dataPeer_ = peerAddress(control_.fd());
    dataPeer_.setPort(port);
    auto started = startConnect(dataPeer_);
    if (started.outcome == ConnectResult::Outcome::Refused) {
        throw FtpFailure(FtpError::DataConnectionFailed, "cannot open the data connection: " + started.detail);
    }
    return Transport(std::move(started.fd));
}

void FtpClient::completeDataConnect(Transport& data)
{
    const auto connected =
        finishConnect(data.fd(), dataPeer_, waiter_, Waiter::Clock::now() + settings_.connectTimeout);
    switch (connected.outcome) {
    case ConnectResult::Outcome::Connected:
    case ConnectResult::Outcome::Pending: return;
    case ConnectResult::Outcome::TimedOut:
        throw FtpFailure(FtpError::TimedOut, "timed out opening the data connection to " + dataPeer_.text());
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
Reply FtpClient::startDataCommand(Transport& data, const std::string& verb, const std::string& argument,
                                  const std::function<void()>& lastStep)
{
    const std::string line = argument.empty() ? verb : verb + " " + argument;
    if (epsvWorks_ && earlyDataCommand_ && !epsvRefused_ && !lastStep) {
        if (auto reply = pipelinedDataCommand(data, line))
            return *reply;
    }
    data = connectData(passivePort());
    if (lastStep)
        lastStep();
    const auto deadline = replyDeadline();
    if (!earlyDataCommand_)
        completeDataConnect(data);
    control_.send(line, line, deadline);
    return dataCommandReply(data, deadline);
}

std::optional<Reply> FtpClient::pipelinedDataCommand(Transport& data, const std::string& line)
{
    const auto deadline = replyDeadline();
    control_.sendPair("EPSV", line, deadline);
    const Reply epsv = control_.readReply(deadline);
    const auto port = epsv.code == 229 ? parseEpsvPort(epsv.text) : std::nullopt;
    if (port) {
        try {
            data = connectData(*port);
        } catch (const FtpFailure&) {
            abandonDataCommand(data);
            throw;
        }
        return dataCommandReply(data, deadline);
    }
    // The session goes on one step at a time, with PASV.
    epsvWorks_ = false;
    epsvRefused_ = true;
    if (epsv.kind() == 4 || epsv.kind() == 5) {
        // No passive port: the server refuses the data command at once (425,
        // maybe after a 150); its answer is swept up.
        finalReply(deadline);
        return std::nullopt;
    }
    // A port we cannot read: the server holds the data command and waits for
    // a connection that never comes, maybe without reading commands meanwhile
    // (vsftpd). The command is aborted; a server that does not take the abort
    // at once gets the session closed, and the operation logs in again.
    if (abortData(data, quickAbort())) {
        throw FtpFailure(FtpError::NotConnected, "the server held " + line + " behind an unreadable reply to EPSV",
                         epsv.text);
    }
    return std::nullopt;
}

Reply FtpClient::dataCommandReply(Transport& data, Waiter::Clock::time_point deadline)
{
    try {
        completeDataConnect(data);
    } catch (const FtpFailure& failure) {
        if (failure.code() != FtpError::Cancelled)
            abandonDataCommand(data);
        throw;
    }
    const Reply reply = control_.readReply(deadline);
    if (reply.kind() != 1) {
        data.reset();
        refused(reply);
    }
    if (tls_.protectedData)
        protectData(data);
    return reply;
}

// The data command is out and its connection cannot be made: the command is
// aborted, and the session goes back to one step at a time. A server that
// ended the session instead (421 in answer to the data command, its passive
// port closed with it) has lost the session, which heals as any other.
void FtpClient::abandonDataCommand(Transport& data)
{
    earlyDataCommand_ = false;
    if (auto ended = abortData(data); ended && ended->code() == FtpError::NotConnected)
        throw *ended;
}

// After the bytes: the final reply of the transfer, or the abort.
void FtpClient::finishData(Transport& data, const PumpOutcome& outcome)
{
    using Kind = PumpOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Complete:
    case Kind::NetworkError: {
        // An encrypted upload ends with close_notify, so that the server
        // reads an orderly end rather than a cut stream.
        if (outcome.kind == Kind::Complete) {
            data.close(waiter_, Waiter::Clock::now() + settings_.abortTimeout);
        } else {
            data.reset();
        }
        const Reply reply = finalReply(replyDeadline());
        if (outcome.kind == Kind::NetworkError) {
            throw FtpFailure(FtpError::DataConnectionFailed, outcome.detail, reply.text);
        }
        if (reply.kind() != 2)
            throw FtpFailure(codeForFinalReply(reply), "the transfer failed on the server", reply.text);
        return;
    }
    case Kind::Stopped: throw FtpFailure(FtpError::Cancelled, "the transfer was cancelled");
    case Kind::TimedOut:
        abortData(data);
        throw FtpFailure(FtpError::TimedOut, "the data connection stayed idle for too long");
    case Kind::Overrun: abortData(data); throw FtpFailure(FtpError::DataConnectionFailed, outcome.detail);
    case Kind::LocalError: abortData(data); throw FtpFailure(FtpError::LocalFileError, outcome.detail);
    }
}

// Drops the data connection at once (a reset, so that the server sees a
// broken transfer rather than a complete upload), sends ABOR, and reads every
// reply up to the one for a NOOP sent behind it: servers answer an abort with
// 426 and 226, 225 or 226 alone, in either order, and the session must be in
// step again before the next command. The whole exchange has one deadline,
// cut short once the user cancels (before the abort or during it); past it
// the session is closed, and the next operation logs in again.
std::optional<FtpFailure> FtpClient::abortData(Transport& data, std::optional<std::chrono::milliseconds> allowance)
{
    if (data) {
        const linger reset{1, 0};
        ::setsockopt(data.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        data.reset();
    }
    auto deadline = Waiter::Clock::now() + allowance.value_or(settings_.abortTimeout);
    bool hurried = false;
    try {
        control_.send("ABOR", "ABOR", deadline, false);
        control_.send("NOOP", "NOOP", deadline, false);
        for (;;) {
            try {
                if (control_.readReply(deadline, !hurried).code == 200)
                    break;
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
        healNext_ = lastLogin_.has_value();
        return failure;
    }
    return std::nullopt;
}

std::chrono::milliseconds FtpClient::quickAbort() const
{
    return std::min(settings_.abortTimeout, QuickAbortLimit);
}

void FtpClient::transfer(Transport& data, const std::function<void()>& steps)
{
    setState(SessionState::Transferring);
    try {
        steps();
    } catch (const FtpFailure& failure) {
        // A cancel may come in any phase, while a command's reply is awaited
        // too: the abort sweeps up whatever the server still has to say.
        if (failure.code() == FtpError::Cancelled && !waiter_.closing() && control_.isOpen())
            abortData(data);
        throw;
    }
    setState(SessionState::Idle);
}

std::int64_t FtpClient::remoteSize(const std::string& name)
{
    const Reply reply = command("SIZE", name);
    if (reply.code != 213)
        return -1;
    return parseSizeReply(reply.text).value_or(-1);
}

ProgressReporter::Sink FtpClient::progressToCaller()
{
    if (!OnFtpProgress)
        return {};
    auto handler = std::make_shared<const decltype(OnFtpProgress)>(OnFtpProgress);
    return [this, handler](std::int64_t done, std::int64_t total, std::int16_t percent) {
        runner_.post([handler, done, total, percent] { (*handler)(done, total, percent); });
    };
}

bool FtpClient::GetFile(const std::string& localName, const std::string& remoteName)
{
    return runOperation([this, dir = WorkingDirectory::current(), localName, remoteName, binary = BinaryTransfer,
                         sink = progressToCaller()] { downloadFile(dir, localName, remoteName, binary, sink); });
}

bool FtpClient::PutFile(const std::string& localName, const std::string& remoteName)
{
    return runOperation([this, dir = WorkingDirectory::current(), localName, remoteName, binary = BinaryTransfer,
                         sink = progressToCaller()] { uploadFile(dir, localName, remoteName, binary, sink); });
}

void FtpClient::downloadFile(const WorkingDirectory& localDir, const std::string& localName,
                             const std::string& remoteName, bool binary, const ProgressReporter::Sink& sink)
{
    requireIdle();
    requireSendable(remoteName, "remote file name");
    if (remoteName.empty())
        throw FtpFailure(FtpError::InvalidArgument, "no remote file name given");
    if (!isSafeLocalName(localName)) {
        throw FtpFailure(FtpError::InvalidArgument, "\"" + localName + "\" cannot be a local file name");
    }
    DownloadTarget target(localDir.take(), localName);
    Transport data;
    Resume resume;
    downloadWithRetry(data, target, binary, resume, [&] {
        const auto listed = listed_.sizeOf(remoteName);
        if (!fetchFile(data, target, remoteName, binary, sink, listed, resume)) {
            listed_.forget(remoteName);
            target.keepFirst(0);
            fetchFile(data, target, remoteName, binary, sink, std::nullopt, resume);
        }
    });
}

// The expected size comes from what is already known where possible: the
// 150 reply (vsftpd, ProFTPD and others put it there) or the listing just
// read; SIZE is asked only when neither can give it. A size from the server
// now (SIZE, 150) is the cap of the download; a listed size may be older than
// the file, so a file that turns out longer is fetched again with SIZE, and
// one that ends shorter is judged incomplete only if SIZE agrees with the
// listing: a server without SIZE leaves it unjudged, as an unlisted file is.
bool FtpClient::fetchFile(Transport& data, DownloadTarget& target, const std::string& remoteName, bool binary,
                          const ProgressReporter::Sink& sink, std::optional<std::int64_t> listed, Resume& resume)
{
    std::int64_t size = -1;
    // Resuming needs the size before RETR: the file must still be the one that broke.
    const bool sizeAsked = resume.keep > 0 || (!listed && !sizeIn150_);
    // The time goes out with the next command, at no cost of a round trip of its own.
    const bool timed = binary && mdtmOffered_;
    if (timed)
        control_.sendAhead("MDTM " + remoteName);
    std::optional<std::string> modified;
    const auto takeTime = [&] {
        const auto reply = control_.takeAheadReply();
        if (timed && reply && reply->code == 213)
            modified = parseMdtmReply(reply->text);
    };
    if (sizeAsked) {
        // SIZE is asked in binary type: some servers refuse it in text type.
        setType('I');
        size = remoteSize(remoteName);
    }
    setType(binary ? 'I' : 'A');

    std::int64_t offset = 0;
    std::function<void()> restart;
    if (resume.keep > 0) {
        restart = [&] {
            takeTime();
            offset = restartAt(target, resume, size, modified);
        };
    }
    const Reply started = startDataCommand(data, "RETR", remoteName, restart);
    if (!restart)
        takeTime();
    resume.modified = modified;
    const auto announced = parseSizeIn150(started.text);
    sizeIn150_ = announced.has_value();
    if (size < 0 && announced)
        size = *announced;
    const bool fromListing = size < 0 && listed;
    if (fromListing)
        size = *listed;
    resume.announced = size;

    ProgressReporter progress(sink, size, offset);
    DataPump pump(waiter_, settings_.dataIdleTimeout, progress);
    const auto outcome = binary ? pump.receiveBinary(data, target.fd(), size < 0 ? size : size - offset)
                                : pump.receiveText(data, target.fd());
    if (fromListing && outcome.kind == PumpOutcome::Kind::Overrun) {
        abortData(data);
        return false;
    }
    const bool truncated = data.truncated();
    finishData(data, outcome);
    if (binary && !sizeAsked && size < 0) {
        // Neither the listing nor this 150 told the size: asked now, so that the check still holds.
        size = remoteSize(remoteName);
    }
    if (binary && fromListing && offset + outcome.localBytes != size) {
        // The listing may be older than the file: the server's word now
        // decides. Without SIZE nothing confirms the hint, and the file is
        // taken as it would have been had it not been listed.
        listed_.forget(remoteName);
        size = remoteSize(remoteName);
    }
    resume.announced = size;
    // Without close_notify the end of an encrypted stream is only as good as
    // the TCP close, which anyone on the path can forge: the size must vouch for it.
    if (truncated && (!binary || size < 0)) {
        throw FtpFailure(FtpError::DataConnectionFailed,
                         "the encrypted data connection ended without TLS close_notify and no size tells whether the "
                         "file is whole");
    }
    if (binary && size >= 0 && offset + outcome.localBytes != size) {
        throw FtpFailure(FtpError::DataConnectionFailed,
                         "the file arrived incomplete: " + std::to_string(offset + outcome.localBytes) + " of "
                             + std::to_string(size) + " bytes");
    }
    target.commit();
    progress.complete();
    return true;
}

void FtpClient::uploadFile(const WorkingDirectory& localDir, const std::string& localName,
                           const std::string& remoteName, bool binary, const ProgressReporter::Sink& sink)
{
    requireIdle();
    requireSendable(remoteName, "remote file name");
    if (remoteName.empty())
        throw FtpFailure(FtpError::InvalidArgument, "no remote file name given");
    if (localName.empty() || localName.find('\0') != std::string::npos) {
        throw FtpFailure(FtpError::InvalidArgument, "no valid local file name given");
    }
    struct stat info { };
    const UniqueFd file = openUploadSource(localDir.take().get(), localName, info);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Transport data;
    transfer(data, [&] {
        setType(binary ? 'I' : 'A');
        listed_.forget(remoteName);
        startDataCommand(data, "STOR", remoteName);

        ProgressReporter progress(sink, info.st_size);
        DataPump pump(waiter_, settings_.dataIdleTimeout, progress);
        const auto outcome =
            binary ? pump.sendBinary(data, file.get(), info.st_size) : pump.sendText(data, file.get(), info.st_size);
        recovery_.sentData = outcome.localBytes > 0;
        finishData(data, outcome);
        progress.complete();
    });
}

}  // namespace quindo::engine
