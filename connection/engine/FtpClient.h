#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "connection/api/FtpComponent.h"
#include "connection/engine/CallRunner.h"
#include "connection/engine/ControlConnection.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/FtpSettings.h"
#include "connection/engine/KnownServers.h"
#include "connection/engine/ListedEntries.h"
#include "connection/engine/ListingReader.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/ReplyReader.h"
#include "connection/engine/Socket.h"
#include "connection/engine/TlsChannel.h"
#include "connection/engine/Transport.h"
#include "connection/engine/Waiter.h"
#include "connection/engine/WorkingDirectory.h"

namespace quindo::engine {

class DownloadTarget;
struct PumpOutcome;

// The FTP component over the project's own engine: one session over POSIX
// sockets, no toolkit inside.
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
    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
    // Takes effect from the next call.
    void setSettings(const FtpSettings& settings);
    // Where the servers reached with TLS and the accepted certificates are
    // remembered (beside the settings file); none by default.
    void setKnownServersFile(const std::string& path) { known_ = KnownServers(path); }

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
    // The one record of where the session stands; changed only by setState(),
    // on the worker (or on the calling thread while the worker is idle).
    enum class SessionState {
        Disconnected,  // no control connection
        Connecting,    // Connect() is resolving, connecting or logging in
        Idle,          // logged in, the control connection waits for a command
        Listing,       // LIST or NLST answered 1xx: lines are read until CloseListing()
        Transferring,  // GetFile or PutFile under way, from its first command to its final reply
    };
    void setState(SessionState state);

    // Runs one public operation on the worker: refuses a nested call (Busy),
    // turns a failure into one error event raised on the calling thread, and
    // drops the session if the control connection died.
    bool runCall(const std::function<void()>& body);
    // runCall() for an operation on an open session: one that finds the
    // session closed by the server logs in again and runs once more.
    bool runOperation(const std::function<void()>& body);
    // The worker's part of runCall(): the failure the body threw, if any.
    std::optional<FtpFailure> perform(const std::function<void()>& body);
    void raise(const FtpFailure& failure);

    void login(const std::string& host, double port, const std::string& user, const std::string& password);
    // AUTH TLS and the handshake before USER, or the decision to go on in the clear.
    void secureControl(const std::string& host, std::uint16_t port);
    void checkCertificate(const std::string& host, std::uint16_t port, const std::optional<KnownServers::Entry>& known);
    void protectData(Transport& data);
    // Worker: runs a question on the calling thread and waits for the answer
    // (false when the session is being closed meanwhile).
    bool askCaller(std::function<bool()> question);
    void notice(const std::string& text);
    void closeSession();
    void requireIdle() const;
    static void requireSendable(const std::string& argument, const char* what);
    void setRemoteDirectory(std::string path);

    // The deadline of a step that starts now.
    Waiter::Clock::time_point replyDeadline() const { return Waiter::Clock::now() + settings_.replyTimeout; }
    Reply command(const std::string& line);
    Reply command(const std::string& verb, const std::string& argument);
    // The next reply that is not preliminary, within one deadline however many 1xx come first.
    Reply finalReply(Waiter::Clock::time_point deadline);
    void expectPositive(const Reply& reply) const;
    [[noreturn]] void refused(const Reply& reply) const;
    // The directory in a reply to PWD becomes the remote directory.
    void takeRemoteDirectory(const Reply& reply);
    void setType(char type);
    std::int64_t remoteSize(const std::string& name);

    std::uint16_t passivePort();
    // The port of a 229 reply; records a refusal, throws on a reply that is neither.
    std::optional<std::uint16_t> epsvPort(const Reply& reply);
    Transport connectData(std::uint16_t port);
    void completeDataConnect(Transport& data);
    // Opens the data connection into data and sends the data command; returns its 1xx reply.
    Reply startDataCommand(Transport& data, const std::string& verb, const std::string& argument,
                           const std::function<void()>& lastStep = {});
    // EPSV and the data command in one round trip; nothing when EPSV gave no port (then refused).
    std::optional<Reply> pipelinedDataCommand(Transport& data, const std::string& line);
    Reply dataCommandReply(Transport& data, Waiter::Clock::time_point deadline);
    // After a data connection that could not be made: aborts the data command;
    // throws NotConnected when the server ended the session instead.
    void abandonDataCommand(Transport& data);
    void finishData(Transport& data, const PumpOutcome& outcome);
    // Drops the data connection and aborts the data command on the server
    // within allowance (abortTimeout by default). What closed the session
    // instead, if anything: NotConnected when the server ended it, TimedOut
    // when it did not answer in time.
    std::optional<FtpFailure> abortData(Transport& data, std::optional<std::chrono::milliseconds> allowance = {});
    // abortTimeout cut to what someone waiting for the abort is given.
    std::chrono::milliseconds quickAbort() const;
    // Runs a transfer's steps; a cancel in any of them aborts what the server started.
    void transfer(Transport& data, const std::function<void()>& steps);

    // localDir is the directory the call was made in, opened on the calling
    // thread: the user may change the current directory while the worker runs.
    void downloadFile(const WorkingDirectory& localDir, const std::string& localName, const std::string& remoteName,
                      bool binary, const ProgressReporter::Sink& progress);
    struct Resume;
    // One RETR into the temporary file, from the bytes resume keeps on. False
    // when the file turned out longer than the listed size it was fetched with
    // (it grew since the listing): it is then aborted and must start over.
    bool fetchFile(Transport& data, DownloadTarget& target, const std::string& remoteName, bool binary,
                   const ProgressReporter::Sink& sink, std::optional<std::int64_t> listed, Resume& resume);
    void uploadFile(const WorkingDirectory& localDir, const std::string& localName, const std::string& remoteName,
                    bool binary, const ProgressReporter::Sink& progress);
    // A progress sink that hands each event to the calling thread.
    ProgressReporter::Sink progressToCaller();

    // Healing (FtpClientRecovery.cpp). What a lost session is opened again
    // with: the last login, kept in memory only, until the user closes the session.
    struct LoginRecord {
        std::string host;
        double port = 0;
        std::string user;
        std::string password;
        bool encrypted = false;          // a new login must be encrypted as well
        std::string trustedCertificate;  // SHA-256 of the certificate taken at the first login
    };
    // What the running operation may still do about a lost session (worker).
    struct Recovery {
        bool allowed = false;                // one retry per operation, and only for a session that was open
        bool sentData = false;               // an upload sent bytes: the server's partial file cannot be trusted
        std::string directory;               // where the session stood when the operation began
        std::function<void(bool)> announce;  // OnFtpReconnecting as the call began
    };
    void rememberLogin(const std::string& host, double port, const std::string& user, const std::string& password);
    // Runs an operation; when it finds that the server closed the session
    // (closed connection or 421), logs in again and runs it once more.
    void healing(const std::function<void()>& operation, const std::function<void(bool)>& announce);
    bool sessionLost(const FtpFailure& failure) const;
    // Uses up the operation's one retry; false when there is none left or the user stopped.
    bool takeRetry();
    // Logs in again as the last login did and goes back to the operation's directory.
    void reconnect();
    void announceReconnection(bool reconnecting);
    // Where a download stands for a second attempt.
    struct Resume {
        std::int64_t announced = -1;  // the size the last attempt was told, -1 unknown
        std::int64_t keep = 0;        // bytes of the temporary file the next attempt keeps
        // MDTM's answer as the last attempt began; nothing when not offered or not given.
        std::optional<std::string> modified;
    };
    // Runs a download's steps as a transfer; after a break, once more: a
    // binary download that broke after some bytes resumes where it broke, a
    // text one starts over.
    void downloadWithRetry(Transport& data, DownloadTarget& target, bool binary, Resume& resume,
                           const std::function<void()>& steps);
    // Before RETR: REST at the bytes kept when the file shows unchanged: the
    // same size and, where MDTM is offered, the same modification time. The
    // offset the file goes on from: 0 to start over.
    std::int64_t restartAt(DownloadTarget& target, const Resume& resume, std::int64_t size,
                           const std::optional<std::string>& modified);

    FtpSettings settings_;
    Waiter waiter_;
    ControlConnection control_;
    Resolver resolver_;
    KnownServers known_;
    // The session's TLS: made at AUTH TLS, dropped with the session.
    struct TlsState {
        std::unique_ptr<TlsContext> context;
        std::string host;            // as the user gave it: checked against every certificate
        bool protectedData = false;  // PROT P accepted: every data connection under TLS
    } tls_;
    // Read by the window while the worker runs.
    std::atomic<bool> encrypted_{false};
    ListingReader listing_;
    std::atomic<SessionState> state_{SessionState::Disconnected};
    // Calling thread only: a call is running (its wait may run the hook, which may call again).
    bool inCall_ = false;
    std::atomic<bool> disconnectPending_{false};
    // An abort closed the session: it stays open to the window, and the next
    // operation logs in again, as after an idle drop.
    bool healNext_ = false;
    bool epsvRefused_ = false;
    // EPSV is listed by FEAT or has given a port in this session: the data command may then go out right behind it.
    bool epsvWorks_ = false;
    // The data command goes out while the data connection's connect is still
    // under way; a connect that then fails turns it off for the session.
    bool earlyDataCommand_ = true;
    SocketAddress dataPeer_;
    // FEAT lists MDTM: a binary download notes the file's time, so that a resume can tell a replaced file.
    bool mdtmOffered_ = false;
    // RETR's 150 reply has carried the file's size in this session: SIZE is then not asked.
    bool sizeIn150_ = false;
    // The last complete listing of the working directory (filled on the calling thread in ReadText).
    ListedEntries listed_;
    // The type the server is in; 0 unknown (RFC 959's default is ASCII, but it is always set before a transfer).
    char type_ = 0;
    std::optional<LoginRecord> lastLogin_;
    Recovery recovery_;
    // Read by CancelStepOne() on the calling thread: a reconnection can be stopped too.
    std::atomic<bool> reconnecting_{false};
    mutable std::mutex directoryMutex_;
    std::string remoteDirectory_;
    // Declared last, so destroyed first: its worker ends before the rest of the session goes.
    CallRunner runner_;
};

}  // namespace quindo::engine
