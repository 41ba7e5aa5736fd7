#include "connection/FtpErrorCodes.h"
#include "connection/engine/FtpClient.h"

namespace quindo::engine {

bool FtpClient::OpenListing(const std::string& mask, bool detailed) {
    return guarded([&] {
        requireIdle();
        requireSendable(mask, "listing mask");
        Transport data = openDataConnection();
        startDataCommand(data, detailed ? "LIST" : "NLST", mask);
        listing_.start(std::move(data));
        setState(SessionState::Listing);
    });
}

std::string FtpClient::ReadText() {
    std::string line;
    if (state_ == SessionState::Listing) {
        guarded([&] { line = listing_.nextLine(slices_, settings_.dataIdleTimeout); });
    }
    ReadCount = static_cast<std::int16_t>(line.size());
    return line;
}

bool FtpClient::CloseListing() {
    if (state_ != SessionState::Listing) return true;
    return guarded([&] {
        if (!listing_.reachedEnd()) {
            // Closed early or broken: the server's answer to LIST is swept up by the abort.
            abortData(listing_.data());
            setState(SessionState::Idle);
            return;
        }
        setState(SessionState::Idle);
        Reply reply = control_.readReply(settings_.replyTimeout);
        while (reply.kind() == 1) reply = control_.readReply(settings_.replyTimeout);
        if (reply.kind() != 2) refused(reply);
    });
}

}  // namespace quindo::engine
