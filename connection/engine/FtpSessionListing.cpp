#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpSession.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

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

}  // namespace quindo::engine
