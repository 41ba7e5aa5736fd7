#include "connection/engine/Upload.h"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/DataPump.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/PartialUploadName.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

namespace {

// What a cancel leaves for the DELE of the temporary file, after the abort's
// share of the second a cancel has.
constexpr std::chrono::milliseconds CancelCleanUp{400};

// name as seen from directory, absolute; empty when the directory is not known.
std::string absolutePath(const std::string& directory, const std::string& name)
{
    if (name.starts_with('/'))
        return name;
    if (directory.empty())
        return {};
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

bool notImplemented(const Reply& reply)
{
    return reply.code == 500 || reply.code == 502 || reply.code == 504;
}

std::string octal(std::uint16_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode));
    return text;
}

}  // namespace

Upload::Upload(UploadContext context, std::string target, bool binary, PartialUpload& partial)
    : context_(context), target_(std::move(target)), binary_(binary), partial_(partial)
{ }

void Upload::run(Transport& data, int file, std::int64_t size, ProgressReporter& progress)
{
    ServerTraits& traits = context_.traits;
    mode_ = context_.listed.modeOf(target_);
    targetListed_ = context_.listed.sizeOf(target_).has_value();
    context_.listed.forget(target_);
    if (traits.uploadInPlace) {
        trace::note("upload", target_ + " is stored in place: this server takes no temporary name");
        storeInPlace(data, file, size, progress);
        return;
    }
    const bool again = partial_.target == target_ && !partial_.temporary.empty();
    temporary_ = again ? partial_.temporary : partialUploadName(target_, partialUploadTag());
    if (!isSendableArgument(temporary_))
        throw FtpFailure(FtpError::InvalidArgument, "the temporary name holds CR, LF or NUL");
    const std::int64_t offset = again ? resumePoint(size) : 0;
    partial_ = PartialUpload{target_, temporary_, binary_};
    if (offset > 0 && offset == size) {
        // Every byte reached the server before the session was lost: only the rename is left.
        progress.expect(size, size);
    } else {
        try {
            sendTemporary(data, file, size, offset, progress);
        } catch (const FtpFailure& failure) {
            // Upload-only folders (anonymous incoming) refuse any name but the final one.
            const bool nameRefused = offset == 0 && failure.code() == FtpError::CommandRefused
                && std::string(failure.what()).find(temporary_) != std::string::npos;
            if (!nameRefused)
                throw;
            trace::note("upload",
                        "STOR under a temporary name refused: " + target_
                            + " is stored in place for the rest of the session");
            traits.uploadInPlace = true;
            partial_ = {};
            temporary_.clear();
            storeInPlace(data, file, size, progress);
            return;
        }
    }
    if (confirmAndRename(size)) {
        partial_ = {};
        temporary_.clear();
        progress.complete();
        return;
    }
    traits.uploadInPlace = true;
    data.reset();
    if (targetDeleted_) {
        // The old copy is gone and the temporary file holds the whole new
        // one: it stays until the file is stored in place, the only copy should that fail.
        trace::note("upload",
                    "the server refused the rename after the old copy was deleted: " + target_
                        + " is stored in place, then " + temporary_ + " deleted");
        const std::string whole = std::exchange(temporary_, {});
        partial_ = {};
        storeInPlace(data, file, size, progress);
        const Reply removed = command("DELE " + whole);
        trace::note("upload", whole + (removed.kind() == 2 ? " deleted" : " could not be deleted"));
        context_.listed.forget(whole);
        return;
    }
    trace::note("upload",
                "the server refused the rename: " + temporary_ + " is deleted and " + target_
                    + " stored in place for the rest of the session");
    // A cancel here still finds the temporary file named, and abandon() deletes it.
    const Reply removed = command("DELE " + temporary_);
    trace::note("upload", temporary_ + (removed.kind() == 2 ? " deleted" : " could not be deleted"));
    context_.listed.forget(temporary_);
    partial_ = {};
    temporary_.clear();
    storeInPlace(data, file, size, progress);
}

std::int64_t Upload::sizeOnServer(const std::string& name)
{
    if (context_.traits.sizeRefused)
        return -1;
    const Reply reply = command("SIZE " + name);
    if (notImplemented(reply))
        context_.traits.sizeRefused = true;
    if (reply.code != 213)
        return -1;
    return parseSizeReply(reply.text).value_or(-1);
}

// A text upload is converted on the way: its byte count on the server says
// nothing about how far the local file got, so it starts over, and so does
// one whose temporary file the server cannot measure.
std::int64_t Upload::resumePoint(std::int64_t size)
{
    if (!binary_ || !partial_.binary) {
        trace::note("upload", temporary_ + " starts over: a text upload cannot go on where it broke");
        return 0;
    }
    const std::int64_t have = sizeOnServer(temporary_);
    if (have <= 0 || have > size) {
        trace::note("upload", temporary_ + " starts over: the server does not tell how much of it arrived");
        return 0;
    }
    trace::note("upload", temporary_ + " goes on at byte " + std::to_string(have));
    return have;
}

// Only what the listing of the working directory shows and what this session
// left behind, so that finding them costs nothing; the DELEs go out in the
// same write as the next command.
void Upload::sweepLeftovers()
{
    for (const auto& path : context_.leftBehind) {
        if (path == absolutePath(context_.directory, temporary_))
            continue;
        trace::note("upload", "deleting " + path + ", left behind when the session closed");
        context_.control.sendAhead("DELE " + path);
        ++leftoversSent_;
    }
    for (const auto& name : context_.listed.partialUploadsOf(target_)) {
        if (name == temporary_ || !isSendableArgument(name))
            continue;
        trace::note("upload", "deleting " + name + ", left over from an upload of " + target_ + " that never ended");
        context_.control.sendAhead("DELE " + name);
        context_.listed.forget(name);
        ++leftoversSent_;
    }
}

void Upload::takeLeftoverReplies()
{
    for (; leftoversSent_ > 0; --leftoversSent_)
        context_.control.takeAheadReply();
}

// RFC 3659 section 5: REST before STOR continues the file at that byte. A
// server that refuses it (ProFTPD without AllowStoreRestart answers STOR with
// 451) gets APPE, which appends to the file as it is; one that refuses that
// too gets the file over again.
void Upload::sendTemporary(Transport& data, int file, std::int64_t size, std::int64_t offset,
                           ProgressReporter& progress)
{
    sweepLeftovers();
    for (;;) {
        const bool append = offset > 0 && context_.traits.restForStorRefused;
        bool restRefused = false;
        std::function<void()> restart;
        if (offset > 0 && !append) {
            restart = [&] {
                const Reply reply = command("REST " + std::to_string(offset));
                if (reply.code != 350) {
                    restRefused = true;
                    context_.control.refused(reply);
                }
            };
        }
        try {
            context_.data.start(data, append ? "APPE" : "STOR", temporary_, restart);
            break;
        } catch (const FtpFailure& failure) {
            takeLeftoverReplies();
            const bool refused = restRefused
                || (failure.code() == FtpError::CommandRefused
                    && std::string(failure.what()).find(temporary_) != std::string::npos);
            if (offset == 0 || !refused)
                throw;
            data.reset();
            if (append) {
                trace::note("upload", "APPE refused: " + temporary_ + " starts over");
                offset = 0;
            } else {
                trace::note("upload", "REST refused for STOR: APPE goes on with " + temporary_);
                context_.traits.restForStorRefused = true;
            }
        }
    }
    takeLeftoverReplies();
    // Their DELEs went out: a session lost before that keeps the list for the next attempt.
    context_.leftBehind.clear();
    context_.data.finish(data, pump(data, file, size, offset, progress));
}

PumpOutcome Upload::pump(Transport& data, int file, std::int64_t size, std::int64_t offset, ProgressReporter& progress)
{
    if (::lseek(file, offset, SEEK_SET) != offset)
        throw FtpFailure(FtpError::LocalFileError, "cannot read the local file from byte " + std::to_string(offset));
    progress.expect(size, offset);
    DataPump pump(context_.waiter, context_.settings.dataIdleTimeout, progress);
    return binary_ ? pump.sendBinary(data, file, size - offset) : pump.sendText(data, file, size);
}

// In binary type the server's size must be the bytes sent; in text type the
// line ends may have changed on the way, so the final reply alone vouches.
// SIZE and SITE CHMOD go out in one write, the rename once the size is
// checked: a mismatch leaves no rename pending on the server.
bool Upload::confirmAndRename(std::int64_t size)
{
    ControlConnection& control = context_.control;
    ServerTraits& traits = context_.traits;
    const bool sized = binary_ && !traits.sizeRefused;
    const bool chmod = mode_.has_value() && !traits.chmodRefused;
    std::optional<Reply> sizeReply;
    std::optional<Reply> chmodReply;
    if (sized && chmod) {
        control.sendAhead("SIZE " + temporary_);
        chmodReply = command("SITE CHMOD " + octal(*mode_) + " " + temporary_);
        sizeReply = control.takeAheadReply();
    } else if (sized) {
        sizeReply = command("SIZE " + temporary_);
    } else if (chmod) {
        chmodReply = command("SITE CHMOD " + octal(*mode_) + " " + temporary_);
    }
    if (sizeReply) {
        const auto stored = sizeReply->code == 213 ? parseSizeReply(sizeReply->text) : std::nullopt;
        if (notImplemented(*sizeReply))
            traits.sizeRefused = true;
        if (stored && *stored != size) {
            throw FtpFailure(FtpError::DataConnectionFailed,
                             "the server kept " + std::to_string(*stored) + " of " + std::to_string(size) + " bytes",
                             sizeReply->text);
        }
    }
    noteMode(chmodReply);
    return rename();
}

void Upload::noteMode(const std::optional<Reply>& chmodReply)
{
    if (chmodReply && chmodReply->kind() == 2) {
        trace::note("upload", "mode " + octal(*mode_) + " of " + target_ + " kept");
    } else if (chmodReply) {
        if (notImplemented(*chmodReply))
            context_.traits.chmodRefused = true;
        trace::note("upload", "mode " + octal(*mode_) + " of " + target_ + " not kept: the server refused SITE CHMOD");
    } else if (targetListed_) {
        trace::note("upload",
                    "mode of " + target_ + " not kept: "
                        + std::string(mode_ ? "SITE CHMOD is refused here" : "the listing did not show it"));
    }
}

// RNFR and RNTO go out in one write: RNTO counts only where RNFR got its 350
// (a 503 otherwise), and nothing comes between them, which ProFTPD refuses
// after a 350 until an RNTO. Some servers (Windows ones among them) will not
// rename over an existing file: the old copy then goes right before the
// rename, in the same write.
bool Upload::rename()
{
    ControlConnection& control = context_.control;
    control.sendAhead("RNFR " + temporary_);
    const Reply to = command("RNTO " + target_);
    const auto from = control.takeAheadReply();
    if (from && from->code == 350 && to.kind() == 2) {
        trace::note("upload", temporary_ + " renamed to " + target_);
        return true;
    }
    if (!from || from->code != 350 || (to.code != 550 && to.code != 553 && to.code != 450))
        return false;
    trace::note("upload", "RNTO over " + target_ + " refused: the old copy is deleted right before the rename");
    control.sendAhead("DELE " + target_);
    control.sendAhead("RNFR " + temporary_);
    const Reply again = command("RNTO " + target_);
    const auto deleted = control.takeAheadReply();
    targetDeleted_ = deleted && deleted->kind() == 2;
    const auto fromAgain = control.takeAheadReply();
    if (fromAgain && fromAgain->code == 350 && again.kind() == 2) {
        trace::note("upload", temporary_ + " renamed to " + target_ + " after deleting the old copy");
        return true;
    }
    return false;
}

void Upload::storeInPlace(Transport& data, int file, std::int64_t size, ProgressReporter& progress)
{
    partial_ = {};
    context_.data.start(data, "STOR", target_);
    const PumpOutcome outcome = pump(data, file, size, 0, progress);
    sentInPlace_ = outcome.localBytes > 0;
    context_.data.finish(data, outcome);
    progress.complete();
}

void Upload::abandon(const FtpFailure& failure)
{
    if (temporary_.empty())
        return;
    ControlConnection& control = context_.control;
    if (failure.code() == FtpError::NotConnected && !control.isOpen()) {
        // Should no new login come, the next upload deletes it.
        leaveBehind("kept for the attempt after a new login");
        return;
    }
    partial_ = {};
    // A session being closed sends its QUIT at once: nothing goes before it.
    if (!control.isOpen() || context_.waiter.closing()) {
        leaveBehind("left behind: the session is closed");
        return;
    }
    const bool cancelled = context_.waiter.cancelled();
    removeTemporary(cancelled ? CancelCleanUp : context_.settings.replyTimeout, !cancelled);
}

// After a cancel the DELE is not cancellable (the cancel is what asked for
// it) and its deadline keeps it within the second a cancel has. Otherwise a
// cancel may stop it: its reply is then owed, and the session is closed.
void Upload::removeTemporary(std::chrono::milliseconds allowance, bool cancellable)
{
    const std::string line = "DELE " + temporary_;
    const auto deadline = Waiter::Clock::now() + allowance;
    try {
        context_.control.send(line, deadline, cancellable);
        const Reply reply = context_.control.readReply(deadline, cancellable);
        trace::note("upload", temporary_ + (reply.kind() == 2 ? " deleted" : " could not be deleted"));
    } catch (const FtpFailure& failure) {
        if (failure.code() == FtpError::Cancelled && context_.control.isOpen())
            context_.data.giveUpSession("the temporary file's DELE");
        leaveBehind(std::string("left behind: ") + failure.what());
    }
    context_.listed.forget(temporary_);
}

void Upload::leaveBehind(const std::string& why)
{
    // A bound: a server that closes every session cannot grow the list.
    constexpr std::size_t MaxLeftBehind = 16;
    trace::note("upload", temporary_ + " is " + why);
    const std::string path = absolutePath(context_.directory, temporary_);
    if (!path.empty() && context_.leftBehind.size() < MaxLeftBehind)
        context_.leftBehind.push_back(path);
}

}  // namespace quindo::engine
