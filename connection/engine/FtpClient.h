#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "connection/api/FtpComponent.h"
#include "connection/engine/CallRunner.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/FtpSession.h"
#include "connection/engine/FtpSettings.h"
#include "connection/engine/ListingReadAhead.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/SessionSnapshot.h"
#include "connection/engine/Socket.h"
#include "connection/engine/Waiter.h"

namespace quindo::engine {

// The FTP component over the project's own engine: one session over POSIX
// sockets, no toolkit inside. This is the front the windows call; the
// protocol itself is FtpSession's, on the worker. Its members are the calling
// thread's, but for the session (the worker's), the snapshot (the worker writes
// it) and the batch of the listing read ahead (ListingReadAhead says when).
//
// Threads: the network work of every call runs on the session's own worker
// thread, so it never depends on the window thread's event loop (a modal
// window's nested loop cannot stall a transfer). The calling thread blocks
// in the call, running the event hook at most once per hookInterval; events
// are raised on the calling thread: OnFtpError before the call returns,
// OnFtpProgress in order, from the call's own wait or, while the caller is
// held in a nested loop, through the event poster. Every progress event of
// a call is delivered before it returns.
//
// Stops, from the calling thread while a call runs (from the hook or a
// nested loop): CancelStepOne/Two stop a transfer in any phase, the final
// reply's wait included, then abort it on the server; the call returns
// within a second: a server that does not answer ABOR by then gets the
// control connection closed, and the next operation logs in again and goes
// back to the same directory, as after an idle drop. Disconnect() abandons
// whatever runs, a Connect() included, and returns once the session is closed (QUIT sent
// without waiting for its answer, a download's temporary file removed), or
// after one second at most; the program may end right after it.
//
// A listing is read one batch ahead: once ReadText() has handed over a batch
// of lines, the worker reads the next one while the calling thread takes in
// this one, so that a long listing's transfer and the window's insertion
// overlap. The next ReadText() past the batch waits for it as for a call.
class FtpClient final : public FtpComponent {
public:
    using EventPoster = CallRunner::Poster;

    explicit FtpClient(FtpSettings settings = {});
    ~FtpClient() override;
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Run on the calling thread at most once per hookInterval while a call
    // waits (the program passes one that processes pending window events).
    void setEventHook(std::function<void()> hook) { runner_.setHook(std::move(hook)); }
    // Thread-safe "run this on the window thread later" (the program posts to
    // its event loop): progress then keeps arriving while a modal window runs
    // its own loop. Without one, progress arrives only from the call's wait.
    void setEventPoster(EventPoster poster) { runner_.setPoster(std::move(poster)); }
    // Tests replace name resolution so that no lookup leaves the machine.
    void setResolver(Resolver resolver) { setup_.resolver = std::move(resolver); }
    // Takes effect from the next call.
    void setSettings(const FtpSettings& settings);
    // Where the servers reached with TLS and the accepted certificates are
    // remembered (beside the settings file); none by default.
    void setKnownServersFile(const std::string& path) { setup_.knownServersFile = path; }

    // Returns false only when a session is already open or another call is
    // running (Busy); every refusal, a bad port included, raises its code and
    // returns true. Abandoned by Disconnect() from inside it: raises
    // Cancelled, returns true, IsConnected() false.
    bool Connect() override;
    bool IsConnected() const override;
    bool IsEncrypted() const override;
    // Sends QUIT and closes at once, without waiting for the answer. From
    // inside a running call (the login dialog's cancel, the window closing
    // mid-transfer) that call is abandoned first; see the class comment.
    bool Disconnect() override;

    bool ChangeDirectory(const std::string& path) override;
    bool MakeDirectory(const std::string& name) override;
    bool RemoveDirectory(const std::string& name) override;
    bool DeleteFile(const std::string& name) override;
    std::string RemoteDirectory() const override;

    bool GetFile(const std::string& localName, const std::string& remoteName) override;
    bool PutFile(const std::string& localName, const std::string& remoteName) override;
    void AnnounceNextGet(const std::string& remoteName) override { nextGet_ = remoteName; }

    bool OpenListing(const std::string& mask, bool detailed) override;
    // One whole line with its line end, even when longer than the ReadCount
    // asked for: a line cut in pieces would list made-up entries. A line too
    // long for the 16-bit ReadCount is skipped. Without an open listing: 0, no event.
    std::string ReadText() override;
    // Reads LIST's final reply; a listing left unread is aborted.
    bool CloseListing() override;

    // Either one stops the running transfer: the call closes the data
    // connection, aborts the transfer on the server and raises Cancelled.
    // They stop a new login after the server closed the session as well.
    // Outside a transfer or a new login both do nothing.
    bool CancelStepOne() override;
    bool CancelStepTwo() override;

private:
    // Runs one public operation on the worker: refuses a nested call (Busy),
    // turns a failure into one error event raised on the calling thread, and
    // drops the session if the control connection died.
    bool runCall(const std::function<void()>& body);
    // runCall() for an operation on an open session: one that finds the
    // session closed by the server logs in again and runs once more.
    bool runOperation(const std::function<void()>& body);
    void raise(const FtpFailure& failure);
    // A progress sink that hands each event to the calling thread.
    ProgressReporter::Sink progressToCaller();
    // The next batch of the listing, from the read ahead or read now; a
    // failure is raised once the lines before it are all taken.
    void takeBatch();
    // Waits for the batch being read ahead as for a call (nested calls are Busy).
    void finishReadAhead(CallRunner::WhileWaiting waiting);
    // The worker's: reads the listing's next batch for the read ahead.
    ListingReadAhead::Batch readBatch();

    // What the next call hands to the session before it runs: set between
    // calls, it never reaches the worker while the worker reads it.
    struct Setup {
        std::optional<FtpSettings> settings;
        std::optional<Resolver> resolver;
        std::optional<std::string> knownServersFile;
    };

    // Calling thread only, except where a member says otherwise.
    Setup setup_;
    // Any thread asks a stop; the worker's waits watch it.
    Waiter waiter_;
    // Written by the worker, read here.
    SessionSnapshot snapshot_;
    // A call is running (its wait may run the hook, which may call again).
    bool inCall_ = false;
    std::atomic<bool> disconnectPending_{false};
    // The listing lines ReadText() has not given yet, and the batch the
    // worker reads ahead; its header says which thread touches what.
    ListingReadAhead readAhead_;
    // The download a batch announced after the next GetFile().
    std::string nextGet_;
    // The worker's: the protocol itself.
    FtpSession session_;
    // Declared last, so destroyed first: its worker ends before the session goes.
    CallRunner runner_;
};

}  // namespace quindo::engine
