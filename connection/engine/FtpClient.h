#pragma once

#include <functional>
#include <memory>
#include <string>

#include "connection/FtpComponent.h"
#include "connection/engine/ControlConnection.h"
#include "connection/engine/EventSlices.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/FtpSettings.h"
#include "connection/engine/KnownServers.h"
#include "connection/engine/ListingReader.h"
#include "connection/engine/ReplyReader.h"
#include "connection/engine/Socket.h"
#include "connection/engine/TlsChannel.h"
#include "connection/engine/Transport.h"

namespace quindo::engine {

class DownloadTarget;
struct PumpOutcome;

// The FTP component over the project's own engine: one session over POSIX
// sockets, no toolkit inside. Waits let the program's events run through the
// hook given to setEventHook(); events are raised on the calling thread.
class FtpClient final : public FtpComponent {
public:
    explicit FtpClient(FtpSettings settings = {});
    ~FtpClient() override;
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Called between the slices of every wait (the program passes one that
    // processes pending window events).
    void setEventHook(std::function<void()> hook) { slices_.setHook(std::move(hook)); }
    // Tests replace name resolution so that no lookup leaves the machine.
    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
    // Takes effect from the next call.
    void setSettings(const FtpSettings& settings);
    // Where the servers reached with TLS and the accepted certificates are
    // remembered (beside the settings file); none by default.
    void setKnownServersFile(const std::string& path) { known_ = KnownServers(path); }

    // Returns false only when a session is already open or another call is
    // running (Busy); every refusal, a bad port included, raises its code and returns true.
    bool Connect() override;
    bool IsConnected() const override;
    bool IsEncrypted() const override;
    // Sends QUIT and closes at once. From inside a running call (the window
    // closing mid-transfer) that call stops and the session closes as it returns.
    bool Disconnect() override;

    bool ChangeDirectory(const std::string& path) override;
    bool MakeDirectory(const std::string& name) override;
    bool RemoveDirectory(const std::string& name) override;
    bool DeleteFile(const std::string& name) override;
    std::string RemoteDirectory() const override { return remoteDirectory_; }

    bool GetFile(const std::string& localName, const std::string& remoteName) override;
    bool PutFile(const std::string& localName, const std::string& remoteName) override;

    bool OpenListing(const std::string& mask, bool detailed) override;
    // One whole line with its line end, even when longer than the ReadCount
    // asked for: a line cut in pieces would list made-up entries. A line too
    // long for the 16-bit ReadCount is skipped. Without an open listing: 0, no event.
    std::string ReadText() override;
    // Reads LIST's final reply; a listing left unread is aborted.
    bool CloseListing() override;

    // Called from the hook during a transfer: either one stops it at the next
    // slice, and the interrupted call then closes the data connection, aborts
    // the transfer on the server and raises Cancelled. Outside a transfer both do nothing.
    bool CancelStepOne() override;
    bool CancelStepTwo() override;

private:
    // The one record of where the session stands; changed only by setState().
    enum class SessionState { Disconnected, Connecting, Idle, Listing, Transferring };
    void setState(SessionState state);

    // Runs one public operation: refuses a nested call, turns a failure into
    // one error event, and drops the session if the control connection died.
    bool guarded(const std::function<void()>& body);
    void raise(const FtpFailure& failure);

    void login();
    // AUTH TLS and the handshake before USER, or the decision to go on in the clear.
    void secureControl(const std::string& host, std::uint16_t port);
    void checkCertificate(const std::string& host, std::uint16_t port, const std::optional<KnownServers::Entry>& known);
    void protectData(Transport& data);
    void notice(const std::string& text) const;
    void closeSession();
    void requireIdle() const;
    static void requireSendable(const std::string& argument, const char* what);

    Reply command(const std::string& line);
    Reply command(const std::string& verb, const std::string& argument);
    void expectPositive(const Reply& reply) const;
    [[noreturn]] void refused(const Reply& reply) const;
    void refreshRemoteDirectory();
    void setType(char type);
    std::int64_t remoteSize(const std::string& name);

    Transport openDataConnection();
    Reply startDataCommand(Transport& data, const std::string& verb, const std::string& argument);
    void finishData(Transport& data, const PumpOutcome& outcome);
    void abortData(Transport& data);

    void getFile(const std::string& localName, const std::string& remoteName);
    void putFile(const std::string& localName, const std::string& remoteName);

    FtpSettings settings_;
    EventSlices slices_;
    ControlConnection control_;
    Resolver resolver_;
    KnownServers known_;
    // The session's TLS: made at AUTH TLS, dropped with the session.
    struct TlsState {
        std::unique_ptr<TlsContext> context;
        bool protectedData = false;  // PROT P accepted: every data connection under TLS
    } tls_;
    ListingReader listing_;
    SessionState state_ = SessionState::Disconnected;
    bool inCall_ = false;
    bool disconnectPending_ = false;
    // The download a running GetFile writes, so that a disconnect can drop it at once.
    DownloadTarget* download_ = nullptr;
    bool epsvRefused_ = false;
    char type_ = 0;
    std::string remoteDirectory_;
};

}  // namespace quindo::engine
