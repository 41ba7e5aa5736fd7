#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/DataPump.h"
#include "connection/engine/DownloadTarget.h"
#include "connection/engine/FtpSession.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/UploadSource.h"

namespace quindo::engine {

void FtpSession::transfer(Transport& data, const std::function<void()>& steps)
{
    setState(SessionState::Transferring);
    try {
        steps();
    } catch (const FtpFailure& failure) {
        // A cancel may come in any phase, while a command's reply is awaited
        // too: the abort sweeps up whatever the server still has to say.
        if (failure.code() == FtpError::Cancelled && !waiter_.closing() && control_.isOpen())
            data_.abort(data);
        throw;
    }
    setState(SessionState::Idle);
}

std::int64_t FtpSession::remoteSize(const std::string& name)
{
    const Reply reply = command("SIZE", name);
    if (reply.code != 213)
        return -1;
    return parseSizeReply(reply.text).value_or(-1);
}

void FtpSession::download(const WorkingDirectory& localDir, const std::string& localName, const std::string& remoteName,
                          bool binary, const ProgressReporter::Sink& sink)
{
    requireIdle();
    requireName(remoteName, "remote file name");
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
bool FtpSession::fetchFile(Transport& data, DownloadTarget& target, const std::string& remoteName, bool binary,
                           const ProgressReporter::Sink& sink, std::optional<std::int64_t> listed, Resume& resume)
{
    std::int64_t size = -1;
    // Resuming needs the size before RETR: the file must still be the one that broke.
    const bool sizeAsked = resume.keep > 0 || (!listed && !traits_.sizeIn150);
    // The time goes out with the next command, at no cost of a round trip of its own.
    const bool timed = binary && traits_.mdtmOffered;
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
    const Reply started = data_.start(data, "RETR", remoteName, restart);
    if (!restart)
        takeTime();
    resume.modified = modified;
    const auto announced = parseSizeIn150(started.text);
    traits_.sizeIn150 = announced.has_value();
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
        data_.abort(data);
        return false;
    }
    const bool truncated = data.truncated();
    data_.finish(data, outcome);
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

void FtpSession::upload(const WorkingDirectory& localDir, const std::string& localName, const std::string& remoteName,
                        bool binary, const ProgressReporter::Sink& sink)
{
    requireIdle();
    requireName(remoteName, "remote file name");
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
        data_.start(data, "STOR", remoteName);

        ProgressReporter progress(sink, info.st_size);
        DataPump pump(waiter_, settings_.dataIdleTimeout, progress);
        const auto outcome =
            binary ? pump.sendBinary(data, file.get(), info.st_size) : pump.sendText(data, file.get(), info.st_size);
        recovery_.sentData = outcome.localBytes > 0;
        data_.finish(data, outcome);
        progress.complete();
    });
}

}  // namespace quindo::engine
