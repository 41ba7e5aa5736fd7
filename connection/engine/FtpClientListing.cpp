#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpClient.h"

namespace quindo::engine {

bool FtpClient::OpenListing(const std::string& mask, bool detailed)
{
    return runOperation([this, mask, detailed] {
        requireIdle();
        requireSendable(mask, "listing mask");
        Transport data;
        startDataCommand(data, detailed ? "LIST" : "NLST", mask);
        // Only a long listing of the working directory itself tells its files' sizes.
        if (detailed && mask.empty())
            listed_.startListing();
        listing_.start(std::move(data), {settings_.maxListingLines, settings_.maxListingBytes});
        setState(SessionState::Listing);
    });
}

// A line already read is handed over on the calling thread: only a read that
// has to wait for the network goes to the worker, so a long listing costs a
// hand-over per buffer rather than per line.
std::string FtpClient::ReadText()
{
    std::string line;
    if (state_ == SessionState::Listing && !inCall_) {
        try {
            if (auto buffered = listing_.bufferedLine()) {
                line = std::move(*buffered);
            } else {
                runCall([&] { line = listing_.nextLine(waiter_, settings_.dataIdleTimeout); });
            }
        } catch (const FtpFailure& pastBounds) {
            // Nothing more is read: CloseListing aborts the rest.
            raise(pastBounds);
        }
        // The worker is idle here: the entries are its too.
        listed_.addLine(line);
    } else if (state_ == SessionState::Listing) {
        raise(FtpFailure(FtpError::Busy, "another operation of the FTP session is running"));
    }
    ReadCount = static_cast<std::int16_t>(line.size());
    return line;
}

bool FtpClient::CloseListing()
{
    if (state_ != SessionState::Listing)
        return true;
    return runCall([this] {
        if (!listing_.reachedEnd()) {
            // Closed early or broken: the server's answer to LIST is swept up by the abort.
            listed_.finishListing(false);
            abortData(listing_.data());
            setState(SessionState::Idle);
            return;
        }
        setState(SessionState::Idle);
        const Reply reply = finalReply(replyDeadline());
        listed_.finishListing(reply.kind() == 2);
        if (reply.kind() != 2)
            refused(reply);
    });
}

}  // namespace quindo::engine
