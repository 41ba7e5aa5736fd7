#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection/api/FtpComponent.h"
#include "connection/engine/CallRunner.h"
#include "connection/engine/ControlConnection.h"
#include "connection/engine/DataConnection.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/FtpSettings.h"
#include "connection/engine/KnownServers.h"
#include "connection/engine/ListedEntries.h"
#include "connection/engine/ListedLines.h"
#include "connection/engine/ListingReader.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/ServerTraits.h"
#include "connection/engine/SessionLink.h"
#include "connection/engine/SessionRecovery.h"
#include "connection/engine/SessionSnapshot.h"
#include "connection/engine/Socket.h"
#include "connection/engine/TlsChannel.h"
#include "connection/engine/Transport.h"
#include "connection/engine/Upload.h"
#include "connection/engine/Waiter.h"
#include "connection/engine/WorkingDirectory.h"

namespace quindo::engine {

class Download;

// The FTP protocol of one session: the control connection, TLS, listings,
// transfers and the new login after the server closed the session.
// Every member is the worker thread's; the calling thread sees the session
// only through the snapshot it publishes and the events it posts.
class FtpSession {
public:
    // The server speaks TLS from its first byte there (implicit TLS), with no AUTH TLS.
    static constexpr std::uint16_t ImplicitTlsPort = 990;

    // The component's event handlers are read on the calling thread only, in
    // what the session posts there; the snapshot is written here alone.
    FtpSession(Waiter& waiter, CallRunner& runner, SessionSnapshot& snapshot, const FtpComponent& handlers);
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    void setSettings(const FtpSettings& settings) { settings_ = settings; }
    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
    void setKnownServersFile(const std::string& path) { known_ = KnownServers(path); }

    // Runs one call's body: the failure it threw, if any, with the session
    // closed when its control connection died or a close was asked meanwhile.
    std::optional<FtpFailure> run(const std::function<void()>& body);
    // Runs an operation on an open session; when it finds that the server
    // closed the session (closed connection or 421), logs in again and runs
    // it once more. announce is OnFtpReconnecting as the call began.
    void healing(const std::function<void()>& operation, const std::function<void(bool)>& announce);

    void connect(const std::string& host, double port, const std::string& user, const std::string& password);
    // Sends QUIT and closes without waiting for the answer; never opened again behind the user's back.
    void close();

    void changeDirectory(const std::string& path);
    void makeDirectory(const std::string& name);
    void removeDirectory(const std::string& name);
    void deleteFile(const std::string& name);

    // localDir is the directory the call was made in, opened on the calling
    // thread: the user may change the current directory while the worker runs.
    // next names the download a batch runs after this one, if any: its
    // commands may go out as soon as this file's bytes are in.
    void download(const WorkingDirectory& localDir, const std::string& localName, const std::string& remoteName,
                  bool binary, const ProgressReporter::Sink& progress, const std::string& next = {});
    void upload(const WorkingDirectory& localDir, const std::string& localName, const std::string& remoteName,
                bool binary, const ProgressReporter::Sink& progress);

    void openListing(const std::string& mask, bool detailed);
    // The next line of the listing, waiting for it, then every line already
    // read behind it: one hand-over per read buffer rather than per line. An
    // empty line ends the listing. A read past the listing's bounds ends the
    // batch with pastBounds set.
    ListedLines readLines(std::optional<FtpFailure>& pastBounds);
    // Reads LIST's final reply; a listing left unread (here or by the caller) is aborted.
    void closeListing(bool unreadLines);

private:
    // The one place the state changes; every transition goes to the trace.
    void setState(SessionState state);
    // Closes the control connection and forgets everything learned about the
    // session: the server's traits, TLS, listings, the remote directory.
    void dropSession();

    // Login (FtpSessionLogin.cpp). Checks the arguments, then connects and
    // logs in; a server found to drop commands sent together is logged in to
    // again one command at a time, and remembered as such.
    void openSession(const std::string& host, double port, const std::string& user, const std::string& password);
    void connectAndLogIn(const std::string& host, std::uint16_t port, const std::string& user,
                         const std::string& password);
    // From now on every command waits for the reply to the one before; the known-servers file remembers it.
    void sendOneAtATime(const std::string& host, std::uint16_t port);
    // AUTH TLS and the handshake before USER, or the decision to go on in the
    // clear. False when the connection died in a failed handshake and the user
    // chose to log in again without TLS, on a new connection.
    bool secureControl(const std::string& host, std::uint16_t port);
    // Implicit TLS: the handshake before the greeting.
    void secureImplicit(const std::string& host, std::uint16_t port);
    // The handshake, the certificate check, and the server remembered as one reached with TLS.
    void handshake(const std::string& host, std::uint16_t port, const std::optional<KnownServers::Entry>& known);
    // The reply that decides the login; fills features with FEAT's reply when FEAT went out with it.
    Reply sendCredentials(const std::string& user, const std::string& password, std::optional<Reply>& features);
    void checkCertificate(const std::string& host, std::uint16_t port, const std::optional<KnownServers::Entry>& known);
    // Runs a question on the calling thread and waits for the answer (false
    // when the session is being closed meanwhile).
    bool askCaller(std::function<bool()> question);
    void notice(const std::string& text);
    void requireIdle() const;
    // requireIdle(), and a download begun ahead that this operation does not carry on is withdrawn.
    void beginOperation();
    // Withdraws the download begun ahead, if any; a server that does not let
    // go of it gets the session closed, and the next operation logs in again.
    void withdrawBegunDownload();
    static void requireSendable(const std::string& argument, const char* what);
    static void requireName(const std::string& name, const char* what);

    // The deadline of a step that starts now.
    Waiter::Clock::time_point replyDeadline() const { return Waiter::Clock::now() + settings_.replyTimeout; }
    Reply command(const std::string& line) { return control_.command(line, replyDeadline()); }
    Reply command(const std::string& verb, const std::string& argument) { return command(verb + " " + argument); }
    void expectPositive(const Reply& reply) const;
    // The directory in a reply to PWD becomes the remote directory.
    void takeRemoteDirectory(const Reply& reply);
    void setType(char type) { link_.setType(type); }

    // Runs a transfer's steps; a cancel in any of them aborts what the server
    // started. The first progress event comes before the first step: from
    // then on the window offers to stop the transfer.
    void transfer(Transport& data, ProgressReporter& progress, const std::function<void()>& steps);
    // Runs a download's attempt as a transfer; after a break, once more: a
    // binary download that broke after some bytes resumes where it broke, a
    // text one starts over; a lost session is logged in again first.
    void runDownload(Download& download);

    // What a lost session is opened again with: the last login, kept in
    // memory only, until the user closes the session.
    struct LoginRecord {
        std::string host;
        double port = 0;
        std::string user;
        std::string password;
        bool encrypted = false;          // a new login must be encrypted as well
        std::string trustedCertificate;  // SHA-256 of the certificate taken at the first login
    };
    void rememberLogin(const std::string& host, double port, const std::string& user, const std::string& password);
    // Logs in again as the last login did and goes back to the operation's directory.
    void reconnect(const std::string& why);

    Waiter& waiter_;
    CallRunner& runner_;
    SessionSnapshot& snapshot_;
    const FtpComponent& handlers_;
    FtpSettings settings_;
    Resolver resolver_;
    KnownServers known_;
    ControlConnection control_;
    ServerTraits traits_;
    DataConnection data_;
    // The session's TLS context: made at AUTH TLS, dropped with the session.
    std::unique_ptr<TlsContext> tls_;
    ListingReader listing_;
    // The last complete listing of the working directory.
    ListedEntries listed_;
    std::optional<LoginRecord> lastLogin_;
    SessionRecovery recovery_;
    // The parts of the session its transfers work with.
    SessionLink link_;
    // Upload's temporary files that a closed session kept from being deleted (Upload.h).
    std::vector<std::string> leftBehind_;
};

}  // namespace quindo::engine
