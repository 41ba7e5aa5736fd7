#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection/engine/ControlConnection.h"
#include "connection/engine/DataConnection.h"
#include "connection/engine/DataPump.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/FtpSettings.h"
#include "connection/engine/ListedEntries.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/ServerTraits.h"
#include "connection/engine/Transport.h"
#include "connection/engine/Waiter.h"

namespace quindo::engine {

// What an upload cut by a lost session leaves for its second attempt on a new login.
struct PartialUpload {
    std::string target;     // the final name
    std::string temporary;  // where its bytes went, empty when none did
    bool binary = false;
};

// The parts of a session an upload works with.
struct UploadContext {
    ControlConnection& control;
    DataConnection& data;
    ServerTraits& traits;
    ListedEntries& listed;
    Waiter& waiter;
    const FtpSettings& settings;
    // Temporary files that a closed session kept from being deleted, by
    // absolute path: the next upload deletes them.
    std::vector<std::string>& leftBehind;
    // Where the session stands (PWD's answer), empty when not known.
    std::string directory;
};

// One upload that never destroys the server's copy: the bytes go to a
// temporary name beside the target (PartialUploadName) and replace the
// target by a rename only once the server has confirmed the whole file
// (the final reply, and SIZE in binary type). The file keeps the mode the
// listing showed. A server that refuses the temporary name or the rename
// gets the file stored in place, as plain FTP clients do, for the rest of
// the session; a failure or a cancel removes the temporary file.
class Upload {
public:
    // partial: where the last attempt of this call stands (kept across a new login).
    Upload(UploadContext context, std::string target, bool binary, PartialUpload& partial);

    // The steps of the transfer, in the server's current type.
    void run(Transport& data, int file, std::int64_t size, ProgressReporter& progress);
    // After a failure (a cancel already aborted): the temporary file is
    // removed, unless the session was lost and the next attempt goes on with it.
    void abandon(const FtpFailure& failure);
    // Bytes went to the final name itself: the server's copy is no longer whole.
    bool sentInPlace() const { return sentInPlace_; }

private:
    Waiter::Clock::time_point replyDeadline() const { return Waiter::Clock::now() + context_.settings.replyTimeout; }
    Reply command(const std::string& line) { return context_.control.command(line, replyDeadline()); }
    // SIZE of a name, -1 when the server does not tell.
    std::int64_t sizeOnServer(const std::string& name);
    // Where the temporary file goes on from: 0 to start over.
    std::int64_t resumePoint(std::int64_t size);
    // Left-overs of earlier uploads of the target that the listing shows go out ahead of the next command.
    void sweepLeftovers();
    void takeLeftoverReplies();
    // The temporary file goes on the session's list of files left behind.
    void leaveBehind(const std::string& why);
    // STOR (or REST and STOR, or APPE) of the temporary file and its bytes from offset.
    void sendTemporary(Transport& data, int file, std::int64_t size, std::int64_t offset, ProgressReporter& progress);
    // The bytes from offset over a started data connection.
    PumpOutcome pump(Transport& data, int file, std::int64_t size, std::int64_t offset, ProgressReporter& progress);
    // SIZE and SITE CHMOD, then the rename. False when the server refused the rename.
    bool confirmAndRename(std::int64_t size);
    // RNFR and RNTO; once more after a DELE of the old copy where RNTO will not replace it.
    bool rename();
    // Says in the trace whether the replaced file kept its mode.
    void noteMode(const std::optional<Reply>& chmodReply);
    // The old way: STOR to the final name.
    void storeInPlace(Transport& data, int file, std::int64_t size, ProgressReporter& progress);
    // DELE of the temporary file, within allowance; the failure to do so goes to the trace only.
    void removeTemporary(std::chrono::milliseconds allowance, bool cancellable);

    UploadContext context_;
    std::string target_;
    bool binary_;
    PartialUpload& partial_;
    std::string temporary_;
    std::optional<std::uint16_t> mode_;
    bool targetListed_ = false;
    std::size_t leftoversSent_ = 0;
    bool sentInPlace_ = false;
    // The old copy was deleted for a rename that then failed.
    bool targetDeleted_ = false;
};

}  // namespace quindo::engine
