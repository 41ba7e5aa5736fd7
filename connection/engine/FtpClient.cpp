#include "connection/engine/FtpClient.h"

#include <utility>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/WorkingDirectory.h"

namespace quindo::engine {

namespace {

// How long Disconnect() from inside a call waits for the call to wind down.
constexpr std::chrono::seconds DisconnectLimit{1};

}  // namespace

FtpClient::FtpClient(FtpSettings settings)
    : setup_{settings, std::nullopt, std::nullopt}, readAhead_(runner_, waiter_, [this] { return readBatch(); }),
      session_(waiter_, runner_, snapshot_, *this), runner_(settings.hookInterval)
{ }

FtpClient::~FtpClient()
{
    if (!readAhead_.reading())
        return;
    // A server that stalls mid-listing would hold the worker until its time-out.
    waiter_.requestClose();
    try {
        readAhead_.finish(CallRunner::WhileWaiting::HoldHook);
    } catch (...) {
        // Out of memory on the worker: nothing of the session is used any more.
    }
}

void FtpClient::setSettings(const FtpSettings& settings)
{
    setup_.settings = settings;
    runner_.setInterval(settings.hookInterval);
}

void FtpClient::raise(const FtpFailure& failure)
{
    if (OnFtpError)
        OnFtpError(failure.code(), failure.what(), failure.serverReply());
}

bool FtpClient::runCall(const std::function<void()>& body)
{
    if (inCall_) {
        raise(FtpFailure(FtpError::Busy, "another operation of the FTP session is running"));
        return false;
    }
    // Its batch stays for the ReadText() that takes it.
    if (readAhead_.reading())
        finishReadAhead(CallRunner::WhileWaiting::RunHook);
    inCall_ = true;
    waiter_.clear();
    std::optional<FtpFailure> failure;
    try {
        runner_.run([this, &body, &failure, setup = std::exchange(setup_, {})] {
            if (setup.settings)
                session_.setSettings(*setup.settings);
            if (setup.resolver)
                session_.setResolver(*setup.resolver);
            if (setup.knownServersFile)
                session_.setKnownServersFile(*setup.knownServersFile);
            failure = session_.run(body);
        });
    } catch (...) {
        inCall_ = false;
        throw;
    }
    inCall_ = false;
    disconnectPending_ = false;
    if (failure)
        raise(*failure);
    return !failure;
}

// The handler is taken on the calling thread, as the progress one is: the
// window may set it again between calls, never while the worker reads it.
bool FtpClient::runOperation(const std::function<void()>& body)
{
    return runCall([this, &body, announce = OnFtpReconnecting] { session_.healing(body, announce); });
}

ProgressReporter::Sink FtpClient::progressToCaller()
{
    if (!OnFtpProgress)
        return {};
    auto handler = std::make_shared<const decltype(OnFtpProgress)>(OnFtpProgress);
    return [this, handler](std::int64_t done, std::int64_t total, std::int16_t percent) {
        runner_.post([handler, done, total, percent] { (*handler)(done, total, percent); });
    };
}

bool FtpClient::IsConnected() const
{
    const SessionState state = snapshot_.state();
    return state != SessionState::Disconnected && state != SessionState::Connecting && !disconnectPending_;
}

bool FtpClient::IsEncrypted() const
{
    return IsConnected() && snapshot_.encrypted();
}

bool FtpClient::Connect()
{
    if (IsConnected() || inCall_) {
        raise(FtpFailure(FtpError::Busy, "a session is already open"));
        return false;
    }
    // A refusal is not a failure of the call: the event tells which refusal it was.
    runCall([this, host = ServerHost, port = ServerPort, user = LoginUser, password = LoginPassword] {
        session_.connect(host, port, user, password);
    });
    return true;
}

bool FtpClient::Disconnect()
{
    if (inCall_) {
        // From inside a running call: the worker abandons it at once (every
        // wait watches for this) and closes the session before it ends.
        disconnectPending_ = true;
        waiter_.requestClose();
        // A call that ended just before the request left the session open;
        // the worker is idle then, and closes it before this returns.
        if (runner_.waitForEnd(DisconnectLimit) && snapshot_.state() != SessionState::Disconnected)
            runner_.runWithoutHook([this] { session_.close(); });
        return true;
    }
    // Not a call of its own: nothing else may run meanwhile, not even the hook.
    if (readAhead_.reading()) {
        waiter_.requestClose();
        finishReadAhead(CallRunner::WhileWaiting::HoldHook);
    }
    if (readAhead_.holding())
        readAhead_.forget();
    if (snapshot_.state() != SessionState::Disconnected)
        runner_.runWithoutHook([this] { session_.close(); });
    return true;
}

std::string FtpClient::RemoteDirectory() const
{
    return snapshot_.remoteDirectory();
}

bool FtpClient::ChangeDirectory(const std::string& path)
{
    return runOperation([this, path] { session_.changeDirectory(path); });
}

bool FtpClient::MakeDirectory(const std::string& name)
{
    return runOperation([this, name] { session_.makeDirectory(name); });
}

bool FtpClient::RemoveDirectory(const std::string& name)
{
    return runOperation([this, name] { session_.removeDirectory(name); });
}

bool FtpClient::DeleteFile(const std::string& name)
{
    return runOperation([this, name] { session_.deleteFile(name); });
}

bool FtpClient::GetFile(const std::string& localName, const std::string& remoteName)
{
    return runOperation([this, dir = WorkingDirectory::current(), localName, remoteName, binary = BinaryTransfer,
                         sink = progressToCaller(), next = std::exchange(nextGet_, {})] {
        session_.download(dir, localName, remoteName, binary, sink, next);
    });
}

bool FtpClient::PutFile(const std::string& localName, const std::string& remoteName)
{
    return runOperation([this, dir = WorkingDirectory::current(), localName, remoteName, binary = BinaryTransfer,
                         sink = progressToCaller()] { session_.upload(dir, localName, remoteName, binary, sink); });
}

bool FtpClient::OpenListing(const std::string& mask, bool detailed)
{
    // Nested in a call, this one is refused as Busy, and the lines are the enclosing call's.
    if (!inCall_) {
        if (readAhead_.reading())
            finishReadAhead(CallRunner::WhileWaiting::RunHook);
        readAhead_.forget();
    }
    return runOperation([this, mask, detailed] { session_.openListing(mask, detailed); });
}

// The worker hands over every line it has read at once: a long listing costs
// a hand-over per read buffer rather than per line.
std::string FtpClient::ReadText()
{
    std::string line;
    if (inCall_) {
        if (snapshot_.state() == SessionState::Listing)
            raise(FtpFailure(FtpError::Busy, "another operation of the FTP session is running"));
    } else if (readAhead_.holding() || snapshot_.state() == SessionState::Listing) {
        if (readAhead_.drained())
            takeBatch();
        if (!readAhead_.nextLine(line)) {
            // Nothing more is read: CloseListing aborts the rest.
            if (const auto pastBounds = readAhead_.takePastBounds())
                raise(*pastBounds);
        }
    }
    ReadCount = static_cast<std::int16_t>(line.size());
    return line;
}

void FtpClient::takeBatch()
{
    if (!readAhead_.holding())
        readAhead_.start();
    if (readAhead_.reading())
        finishReadAhead(CallRunner::WhileWaiting::RunHook);
    if (const auto failure = readAhead_.takeBatch())
        raise(*failure);
}

ListingReadAhead::Batch FtpClient::readBatch()
{
    ListingReadAhead::Batch batch;
    batch.failure = session_.run([&] { batch.lines = session_.readLines(batch.pastBounds); });
    return batch;
}

void FtpClient::finishReadAhead(CallRunner::WhileWaiting waiting)
{
    inCall_ = true;
    try {
        readAhead_.finish(waiting);
    } catch (...) {
        inCall_ = false;
        throw;
    }
    inCall_ = false;
    disconnectPending_ = false;
}

bool FtpClient::CloseListing()
{
    if (!inCall_ && readAhead_.reading()) {
        // The listing is closed before its end, so the rest is aborted: a
        // server that stalls is not waited for.
        waiter_.requestCancel();
        finishReadAhead(CallRunner::WhileWaiting::HoldHook);
    }
    if (snapshot_.state() != SessionState::Listing) {
        if (!inCall_)
            readAhead_.forget();
        return true;
    }
    const bool closed = runCall([this, unread = readAhead_.unread()] { session_.closeListing(unread); });
    if (!inCall_)
        readAhead_.forget();
    return closed;
}

bool FtpClient::CancelStepOne()
{
    if (inCall_ && (snapshot_.state() == SessionState::Transferring || snapshot_.reconnecting()))
        waiter_.requestCancel();
    return true;
}

bool FtpClient::CancelStepTwo()
{
    return CancelStepOne();
}

}  // namespace quindo::engine
