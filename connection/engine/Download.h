#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "connection/engine/DataPump.h"
#include "connection/engine/DownloadTarget.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/ReplyReader.h"
#include "connection/engine/Socket.h"
#include "connection/engine/Transport.h"

namespace quindo::engine {

struct SessionLink;

// What a download call names.
struct DownloadRequest {
    std::string remoteName;
    std::string localName;
    bool binary = true;
    // The download a batch runs after this one, if any: its commands may go
    // out as soon as this file's bytes are in.
    std::string next;
};

// One download: where it is written, how far it got, what the server said of
// the file, and the next file of its batch. It runs in a session (SessionLink)
// that keeps the login, the server's traits and the listing from call to
// call; everything here ends with the call.
class Download {
public:
    // localDir is the directory the call was made in (see DownloadTarget).
    Download(SessionLink& session, UniqueFd localDir, const DownloadRequest& request,
             const ProgressReporter::Sink& sink);

    Transport& data() { return data_; }
    ProgressReporter& progress() { return progress_; }
    // The steps of one attempt: RETR into the temporary file, from the bytes
    // a resume keeps; fetched again with SIZE when it turned out longer than
    // the listed size it was fetched with (it grew since the listing).
    void attempt();
    // A transfer cut while the session lives on: the data connection broke,
    // or the server ended it with 425 or 426 (both failures carry the
    // server's final reply). Not a file the server called complete that
    // came short of its size, nor one longer than announced, nor a cancel,
    // a time-out or a local fault.
    bool brokeInLiveSession(const FtpFailure& failure) const;
    // Before the second attempt: a binary download goes on where it broke, a text one starts over.
    void prepareRetry();

private:
    // Where the download stands for a second attempt.
    struct Resume {
        std::int64_t announced = -1;  // the size the last attempt was told, -1 unknown
        std::int64_t keep = 0;        // bytes of the temporary file the next attempt keeps
        // MDTM's answer as the last attempt began; nothing when not offered or not given.
        std::optional<std::string> modified;
    };

    // False when the file overran the listed size it was fetched with: aborted, to start over.
    bool fetch(std::optional<std::int64_t> listed);
    // Up to RETR's 1xx reply, through the download begun behind the last one when there is one.
    Reply start(std::optional<std::int64_t> listed);
    Reply startAfresh();
    void takeTime(const std::optional<Reply>& reply);
    // The size from RETR's 1xx or the listing, where SIZE did not give it.
    void takeSize(const Reply& started, std::optional<std::int64_t> listed);
    PumpOutcome receive();
    // After the final reply: the file must be whole, as far as anything tells.
    void confirmWhole(std::int64_t received, bool truncated);
    // Before RETR of a resumed attempt: REST at the bytes kept when the file
    // shows unchanged (the same size and, where MDTM is offered, the same
    // time). The offset the file goes on from: 0 to start over.
    std::int64_t restartAt();
    // Begins the batch's next download behind this one's final reply.
    void beginNext(bool fileVouched);

    SessionLink& session_;
    DownloadTarget target_;
    std::string remoteName_;
    bool binary_;
    std::string next_;
    ProgressReporter progress_;
    Transport data_;
    Resume resume_;
    // The attempt under way: the size it goes by, the offset it starts at,
    // where the size came from, whether MDTM goes with it and what it said.
    std::int64_t size_ = -1;
    std::int64_t offset_ = 0;
    bool sizeAsked_ = false;
    bool fromListing_ = false;
    bool timed_ = false;
    std::optional<std::string> modified_;
};

}  // namespace quindo::engine
