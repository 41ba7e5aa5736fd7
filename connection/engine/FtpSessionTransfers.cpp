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
            if (std::exchange(sentAhead_, std::nullopt))
                data_.giveUpSession("cancel");
            else
                data_.abort(data);
        }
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
                          bool binary, const ProgressReporter::Sink& sink, const std::string& next)
{
    requireIdle();
    // What was sent ahead was sent for a binary download of this very name.
    if (!binary || !sentAhead_ || sentAhead_->remoteName != remoteName)
        withdrawSentAhead();
    requireName(remoteName, "remote file name");
    if (!isSafeLocalName(localName)) {
        throw FtpFailure(FtpError::InvalidArgument, "\"" + localName + "\" cannot be a local file name");
    }
    DownloadTarget target(localDir.take(), localName);
    Transport data;
    Resume resume;
    ProgressReporter progress(sink);
    try {
        downloadWithRetry(data, target, binary, resume, progress, [&] {
            const auto listed = listed_.sizeOf(remoteName);
            if (!fetchFile(data, target, remoteName, binary, progress, listed, resume, next)) {
                listed_.forget(remoteName);
                target.keepFirst(0);
                fetchFile(data, target, remoteName, binary, progress, std::nullopt, resume, next);
            }
        });
    } catch (const FtpFailure&) {
        // A batch goes on after a failed file only once the user has read
        // why: the server must not hold the next file's RETR that long.
        withdrawSentAhead();
        throw;
    }
}

// The expected size comes from what is already known where possible: the
// 150 reply (vsftpd, ProFTPD and others put it there) or the listing just
// read; SIZE is asked only when neither can give it. A size from the server
// now (SIZE, 150) is the cap of the download; a listed size may be older than
// the file, so a file that turns out longer is fetched again with SIZE, and
// one that ends shorter is judged incomplete only if SIZE agrees with the
// listing: a server without SIZE leaves it unjudged, as an unlisted file is.
bool FtpSession::fetchFile(Transport& data, DownloadTarget& target, const std::string& remoteName, bool binary,
                           ProgressReporter& progress, std::optional<std::int64_t> listed, Resume& resume,
                           const std::string& next)
{
    // Sent ahead behind the last file, with what this call would have sent first (see sendNextAhead).
    const auto sent = resume.keep == 0 ? std::exchange(sentAhead_, std::nullopt) : std::nullopt;
    std::int64_t size = -1;
    // Resuming needs the size before RETR: the file must still be the one that broke.
    const bool sizeAsked = !sent && (resume.keep > 0 || (!listed && !traits_.sizeIn150));
    const bool timed = sent ? sent->timed : binary && traits_.mdtmOffered;
    std::optional<std::string> modified;
    const auto takeTime = [&](const std::optional<Reply>& reply) {
        if (timed && reply && reply->code == 213)
            modified = parseMdtmReply(reply->text);
    };

    std::int64_t offset = 0;
    Reply started;
    if (sent) {
        if (timed)
            takeTime(control_.readReply(replyDeadline()));
        started = data_.startSent(data, "RETR", remoteName);
    } else {
        // The time goes out with the next command, at no cost of a round trip of its own.
        if (timed)
            control_.sendAhead("MDTM " + remoteName);
        if (sizeAsked) {
            // SIZE is asked in binary type: some servers refuse it in text type.
            setType('I');
            size = remoteSize(remoteName);
        }
        setType(binary ? 'I' : 'A');
        std::function<void()> restart;
        if (resume.keep > 0) {
            restart = [&] {
                takeTime(control_.takeAheadReply());
                offset = restartAt(target, resume, size, modified);
            };
        }
        started = data_.start(data, "RETR", remoteName, restart);
        if (!restart)
            takeTime(control_.takeAheadReply());
    }
    resume.modified = modified;
    const auto announced = parseSizeIn150(started.text);
    traits_.sizeIn150 = announced.has_value();
    if (size < 0 && announced)
        size = *announced;
    const bool fromListing = size < 0 && listed;
    if (fromListing)
        size = *listed;
    resume.announced = size;

    progress.expect(size, offset);
    DataPump pump(waiter_, settings_.dataIdleTimeout, progress);
    const auto outcome = binary ? pump.receiveBinary(data, target.fd(), size < 0 ? size : size - offset)
                                : pump.receiveText(data, target.fd());
    if (fromListing && outcome.kind == PumpOutcome::Kind::Overrun) {
        data_.abort(data);
        return false;
    }
    const bool truncated = data.truncated();
    sendNextAhead(next,
                  binary && outcome.kind == PumpOutcome::Kind::Complete && size >= 0
                      && offset + outcome.localBytes == size);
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

// The next file's commands go out as this file's bytes end, so that the
// server answers them right behind this transfer's final reply: on a slow
// link a round trip less per file of a batch. Only when this file needs
// nothing more of the server, and the next one nothing but what goes ahead.
void FtpSession::sendNextAhead(const std::string& next, bool fileVouched)
{
    if (next.empty() || !fileVouched || !isSendableArgument(next))
        return;
    if (!traits_.epsvWorks || !traits_.earlyDataCommand || traits_.epsvRefused)
        return;
    // The size must come without SIZE: from the listing or from the 150, as this one's did.
    if (!listed_.sizeOf(next) && !traits_.sizeIn150)
        return;
    std::vector<std::string> lines;
    const bool timed = traits_.mdtmOffered;
    if (timed)
        lines.push_back("MDTM " + next);
    lines.push_back("EPSV");
    lines.push_back("RETR " + next);
    control_.sendBehind(lines, replyDeadline());
    sentAhead_ = SentAhead{next, timed};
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
