#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "connection/api/ServerCertificate.h"

namespace quindo {

// What the windows know of the FTP component hosted on the main window.
// Every operation blocks until it is done; while it waits on the network the
// component lets pending window events run. OnFtpError and OnFtpProgress are
// raised on the window thread: an error before the call returns, progress
// from whichever event loop runs meanwhile (a modal window's nested one
// included), every progress event of a call before that call returns. The
// network work itself never waits for the window thread.
//
// Stopping from the window thread while a call runs: CancelStepOne and
// CancelStepTwo stop a transfer in any phase within a second (the call then
// raises the cancelled code; the session stays usable, or is closed cleanly
// when the server does not answer the abort). Disconnect() abandons any
// running call, a Connect() included (which then raises the cancelled code
// and leaves IsConnected() false): by the time it returns the session is
// closed, QUIT sent and a download's temporary file removed, so the program
// may end right after it.
//
// Strings are byte strings: names that came from the server are passed back
// exactly as the server sent them; names the user typed are UTF-8.
//
// A session the server closed (idle time-out, 421) is opened again once per
// operation, with the same login and back in the same remote directory, and
// the operation run again; a broken binary download resumes where it broke
// (REST). A session closed with Disconnect() is never opened again.
//
// Each operation returns false when the call itself failed ("raised"); every
// such failure has raised OnFtpError with a code of 22001 or more before the
// call returns. A refused Connect() is not a failure of the call: it raises
// the event, returns true and leaves IsConnected() false.
class FtpComponent {
public:
    virtual ~FtpComponent() = default;

    // Read at the start of each transfer: true for binary (TYPE I), false for text (TYPE A).
    bool BinaryTransfer = true;
    // Read by Connect().
    std::string ServerHost;
    std::string LoginUser;
    std::string LoginPassword;
    double ServerPort = 21;
    // Set to the size of the next read before reading ReadText(); afterwards
    // the number of characters that read delivered, 0 once the listing is exhausted.
    std::int16_t ReadCount = 0;

    // code (16-bit, 22001 and above are failures), a description, the server's reply if any.
    std::function<void(std::int16_t code, const std::string& description, const std::string& serverReply)> OnFtpError;
    // bytes done, bytes expected (-1 when unknown), whole percentage of the current file. The
    // first, 0, comes as the transfer starts, before the server has answered: the transfer can
    // be stopped from then on.
    std::function<void(std::int64_t done, std::int64_t total, std::int16_t percent)> OnFtpProgress;
    // Raised on the window thread with true when an operation finds the session
    // closed by the server and logs in again, with false once that is over
    // (whether it worked or not), both before the operation returns.
    std::function<void(bool reconnecting)> OnFtpReconnecting;

    // Encrypted sessions, asked during Connect() on the calling thread. Unset,
    // or answered false, the attempt ends with its refusal code.
    // Trust a certificate that the system does not (true remembers it for the server).
    std::function<bool(const CertificateQuestion& question)> OnCertificateQuestion;
    // Go on in the clear with a server ("host:port") that was reached with TLS before.
    std::function<bool(const std::string& server)> OnDowngradeQuestion;
    // Go on in the clear with a server never reached with TLS that accepted AUTH TLS and then
    // failed the handshake (one with no certificate to offer).
    std::function<bool(const std::string& server)> OnBrokenTlsQuestion;
    // Something the user should know that fails nothing (a damaged file of known servers).
    std::function<void(const std::string& text)> OnSecurityNotice;

    virtual bool Connect() = 0;
    virtual bool IsConnected() const = 0;
    // Whether the open session runs under TLS (control and data connections).
    virtual bool IsEncrypted() const { return false; }
    virtual bool Disconnect() = 0;

    virtual bool ChangeDirectory(const std::string& path) = 0;
    virtual bool MakeDirectory(const std::string& name) = 0;
    virtual bool RemoveDirectory(const std::string& name) = 0;
    virtual bool DeleteFile(const std::string& name) = 0;
    virtual std::string RemoteDirectory() const = 0;

    // Bare names, relative to the process's current directory and the remote working directory.
    virtual bool GetFile(const std::string& localName, const std::string& remoteName) = 0;
    virtual bool PutFile(const std::string& localName, const std::string& remoteName) = 0;
    // A batch names the download that will follow the next GetFile(), in the
    // same transfer mode, so that its commands may go out while that one
    // ends. Only a hint: read by the next GetFile(), which forgets it.
    virtual void AnnounceNextGet(const std::string& remoteName) { (void)remoteName; }

    // OpenListing("", true) starts a long listing of the working directory.
    // Each ReadText() delivers one line with its line end and sets ReadCount.
    virtual bool OpenListing(const std::string& mask, bool detailed) = 0;
    virtual std::string ReadText() = 0;
    virtual bool CloseListing() = 0;

    // Called in this order from inside a running transfer to stop it; outside a transfer they do nothing.
    virtual bool CancelStepOne() = 0;
    virtual bool CancelStepTwo() = 0;
};

}  // namespace quindo
