#include "connection/engine/Download.h"

#include <utility>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/SessionLink.h"

namespace quindo::engine {

Download::Download(SessionLink& session, UniqueFd localDir, const DownloadRequest& request,
                   const ProgressReporter::Sink& sink)
    : session_(session), target_(std::move(localDir), request.localName), remoteName_(request.remoteName),
      binary_(request.binary), next_(request.next), progress_(sink)
{ }

void Download::attempt()
{
    if (!fetch(session_.listed.sizeOf(remoteName_))) {
        session_.listed.forget(remoteName_);
        target_.keepFirst(0);
        fetch(std::nullopt);
    }
}

bool Download::brokeInLiveSession(const FtpFailure& failure) const
{
    const std::int64_t have = target_.size();
    return failure.code() == FtpError::DataConnectionFailed && !failure.serverReply().empty()
        && session_.control.isOpen() && have > 0 && (resume_.announced < 0 || have < resume_.announced);
}

void Download::prepareRetry()
{
    resume_.keep = binary_ ? target_.size() : 0;
    if (resume_.keep == 0)
        target_.keepFirst(0);
    data_.reset();
}

// The expected size comes from what is already known where possible: the
// 150 reply (vsftpd, ProFTPD and others put it there) or the listing just
// read; SIZE is asked only when neither can give it. A size from the server
// now (SIZE, 150) is the cap of the download; a listed size may be older than
// the file, so a file that turns out longer is fetched again with SIZE, and
// one that ends shorter is judged incomplete only if SIZE agrees with the
// listing: a server without SIZE leaves it unjudged, as an unlisted file is.
bool Download::fetch(std::optional<std::int64_t> listed)
{
    takeSize(start(listed), listed);
    progress_.expect(size_, offset_);
    const PumpOutcome outcome = receive();
    if (fromListing_ && outcome.kind == PumpOutcome::Kind::Overrun) {
        session_.data.abort(data_);
        return false;
    }
    const bool truncated = data_.truncated();
    beginNext(binary_ && outcome.kind == PumpOutcome::Kind::Complete && size_ >= 0
              && offset_ + outcome.localBytes == size_);
    session_.data.finish(data_, outcome);
    confirmWhole(outcome.localBytes, truncated);
    target_.commit();
    progress_.complete();
    return true;
}

Reply Download::start(std::optional<std::int64_t> listed)
{
    // Begun behind the last file, with what this call would have sent first (see beginNext).
    const auto begun = resume_.keep == 0 ? std::exchange(session_.begun, std::nullopt) : std::nullopt;
    size_ = -1;
    offset_ = 0;
    // Resuming needs the size before RETR: the file must still be the one that broke.
    sizeAsked_ = !begun && (resume_.keep > 0 || (!listed && !session_.traits.sizeIn150));
    timed_ = begun ? begun->timed() : binary_ && session_.traits.mdtmOffered;
    modified_.reset();
    Reply started;
    if (begun) {
        std::optional<Reply> timeReply;
        started = begun->carryOn(session_, data_, timeReply);
        takeTime(timeReply);
    } else {
        started = startAfresh();
    }
    resume_.modified = modified_;
    return started;
}

Reply Download::startAfresh()
{
    // The time goes out with the next command, at no cost of a round trip of its own.
    if (timed_)
        session_.control.sendAhead("MDTM " + remoteName_);
    if (sizeAsked_) {
        // SIZE is asked in binary type: some servers refuse it in text type.
        session_.setType('I');
        size_ = session_.remoteSize(remoteName_);
    }
    session_.setType(binary_ ? 'I' : 'A');
    if (resume_.keep == 0) {
        const Reply started = session_.data.start(data_, "RETR", remoteName_);
        takeTime(session_.control.takeAheadReply());
        return started;
    }
    return session_.data.start(data_, "RETR", remoteName_, [this] {
        takeTime(session_.control.takeAheadReply());
        offset_ = restartAt();
    });
}

void Download::takeTime(const std::optional<Reply>& reply)
{
    if (timed_ && reply && reply->code == 213)
        modified_ = parseMdtmReply(reply->text);
}

void Download::takeSize(const Reply& started, std::optional<std::int64_t> listed)
{
    const auto announced = parseSizeIn150(started.text);
    session_.traits.sizeIn150 = announced.has_value();
    if (size_ < 0 && announced)
        size_ = *announced;
    fromListing_ = size_ < 0 && listed;
    if (fromListing_)
        size_ = *listed;
    resume_.announced = size_;
}

PumpOutcome Download::receive()
{
    DataPump pump(session_.waiter, session_.settings.dataIdleTimeout, progress_);
    return binary_ ? pump.receiveBinary(data_, target_.fd(), size_ < 0 ? size_ : size_ - offset_)
                   : pump.receiveText(data_, target_.fd());
}

void Download::confirmWhole(std::int64_t received, bool truncated)
{
    const std::int64_t have = offset_ + received;
    if (binary_ && !sizeAsked_ && size_ < 0) {
        // Neither the listing nor this 150 told the size: asked now, so that the check still holds.
        size_ = session_.remoteSize(remoteName_);
    }
    if (binary_ && fromListing_ && have != size_) {
        // The listing may be older than the file: the server's word now
        // decides. Without SIZE nothing confirms the hint, and the file is
        // taken as it would have been had it not been listed.
        session_.listed.forget(remoteName_);
        size_ = session_.remoteSize(remoteName_);
    }
    resume_.announced = size_;
    // Without close_notify the end of an encrypted stream is only as good as
    // the TCP close, which anyone on the path can forge: the size must vouch for it.
    if (truncated && (!binary_ || size_ < 0)) {
        throw FtpFailure(FtpError::DataConnectionFailed,
                         "the encrypted data connection ended without TLS close_notify and no size tells whether the "
                         "file is whole");
    }
    if (binary_ && size_ >= 0 && have != size_) {
        throw FtpFailure(FtpError::DataConnectionFailed,
                         "the file arrived incomplete: " + std::to_string(have) + " of " + std::to_string(size_)
                             + " bytes");
    }
}

// RFC 3659 section 5: REST in stream mode takes the count of bytes to skip,
// and 350 accepts it; it goes right before RETR. A file whose size or time
// changed since the break is not pieced together from two versions: a file
// replaced by another of the same size shows only in its time. The offset
// the file goes on from: 0 to start over.
std::int64_t Download::restartAt()
{
    const bool sameSize = size_ >= 0 && size_ == resume_.announced;
    const bool timed = session_.traits.mdtmOffered || resume_.modified;
    const bool sameTime = !timed || (resume_.modified && modified_ == resume_.modified);
    const auto rest = "REST " + std::to_string(resume_.keep);
    if (sameSize && sameTime && session_.control.command(rest, session_.replyDeadline()).code == 350) {
        target_.keepFirst(resume_.keep);
        return resume_.keep;
    }
    target_.keepFirst(0);
    return 0;
}

// The next file's commands go out as this file's bytes end, so that the
// server answers them right behind this transfer's final reply: on a slow
// link a round trip less per file of a batch. Only when this file needs
// nothing more of the server (a binary file whose size the server vouched
// for came whole), and the next one nothing but what goes ahead: its size
// will be known, no REST, the same type.
void Download::beginNext(bool fileVouched)
{
    if (next_.empty() || !fileVouched || !isSendableArgument(next_))
        return;
    const ServerTraits& traits = session_.traits;
    if (!traits.epsvWorks || !traits.earlyDataCommand || traits.epsvRefused)
        return;
    // The size must come without SIZE: from the listing or from the 150, as this one's did.
    if (!session_.listed.sizeOf(next_) && !traits.sizeIn150)
        return;
    session_.begun = BegunDownload::send(session_, next_, traits.mdtmOffered);
}

}  // namespace quindo::engine
