#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <memory>

#include "connection/FtpErrorCodes.h"
#include "connection/engine/DataPump.h"
#include "connection/engine/DownloadTarget.h"
#include "connection/engine/FtpClient.h"
#include "connection/engine/NameRules.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/ReplyParsing.h"
#include "connection/engine/UploadSource.h"

namespace quindo::engine {

namespace {

std::int16_t codeForFinalReply(const Reply& reply)
{
    return reply.code == 425 || reply.code == 426 ? FtpError::DataConnectionFailed : FtpError::CommandRefused;
}

}  // namespace

// Passive mode (RFC 2428 EPSV, then RFC 959 PASV): the address in a PASV
// reply is never used, the data connection goes to the control connection's
// peer, so a server cannot send the client to a third host. A refused EPSV,
// or a 229 whose port cannot be read, leaves PASV for the rest of the session.
Transport FtpClient::openDataConnection()
{
    std::optional<std::uint16_t> port;
    if (!epsvRefused_) {
        const Reply reply = command("EPSV");
        if (reply.code == 229)
            port = parseEpsvPort(reply.text);
        if (reply.kind() == 4 || reply.kind() == 5 || (reply.code == 229 && !port)) {
            epsvRefused_ = true;
        } else if (reply.code != 229) {
            refused(reply);
        }
    }
    if (!port) {
        const Reply reply = command("PASV");
        if (reply.code != 227)
            refused(reply);
        port = parsePasvPort(reply.text);
        if (!port)
            throw FtpFailure(FtpError::BadReply, "cannot read the port in the reply to PASV", reply.text);
    }
    SocketAddress peer = peerAddress(control_.fd());
    peer.setPort(*port);
    auto connected = connectTcp({peer}, waiter_, Waiter::Clock::now() + settings_.connectTimeout);
    switch (connected.outcome) {
    case ConnectResult::Outcome::Connected: return Transport(std::move(connected.fd));
    case ConnectResult::Outcome::TimedOut:
        throw FtpFailure(FtpError::TimedOut, "timed out opening the data connection to " + peer.text());
    case ConnectResult::Outcome::Stopped: throw FtpFailure(FtpError::Cancelled, "the transfer was cancelled");
    case ConnectResult::Outcome::Refused: break;
    }
    throw FtpFailure(FtpError::DataConnectionFailed, "cannot open the data connection: " + connected.detail);
}

// Under PROT P the data connection's TLS handshake comes after the 1xx reply:
// servers start their side of it only then (RFC 4217 section 9).
Reply FtpClient::startDataCommand(Transport& data, const std::string& verb, const std::string& argument)
{
    const Reply reply = argument.empty() ? command(verb) : command(verb, argument);
    if (reply.kind() != 1) {
        data.reset();
        refused(reply);
    }
    if (tls_.protectedData)
        protectData(data);
    return reply;
}

// After the bytes: the final reply of the transfer, or the abort.
void FtpClient::finishData(Transport& data, const PumpOutcome& outcome)
{
    using Kind = PumpOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Complete:
    case Kind::NetworkError: {
        // An encrypted upload ends with close_notify, so that the server
        // reads an orderly end rather than a cut stream.
        if (outcome.kind == Kind::Complete) {
            data.close(waiter_, Waiter::Clock::now() + settings_.abortTimeout);
        } else {
            data.reset();
        }
        const Reply reply = finalReply(replyDeadline());
        if (outcome.kind == Kind::NetworkError) {
            throw FtpFailure(FtpError::DataConnectionFailed, outcome.detail, reply.text);
        }
        if (reply.kind() != 2)
            throw FtpFailure(codeForFinalReply(reply), "the transfer failed on the server", reply.text);
        return;
    }
    case Kind::Stopped: throw FtpFailure(FtpError::Cancelled, "the transfer was cancelled");
    case Kind::TimedOut:
        abortData(data);
        throw FtpFailure(FtpError::TimedOut, "the data connection stayed idle for too long");
    case Kind::Overrun: abortData(data); throw FtpFailure(FtpError::DataConnectionFailed, outcome.detail);
    case Kind::LocalError: abortData(data); throw FtpFailure(FtpError::LocalFileError, outcome.detail);
    }
}

// Drops the data connection at once (a reset, so that the server sees a
// broken transfer rather than a complete upload), sends ABOR, and reads every
// reply up to the one for a NOOP sent behind it: servers answer an abort with
// 426 and 226, 225 or 226 alone, in either order, and the session must be in
// step again before the next command. The whole exchange has one deadline.
void FtpClient::abortData(Transport& data)
{
    if (data) {
        const linger reset{1, 0};
        ::setsockopt(data.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        data.reset();
    }
    const auto deadline = Waiter::Clock::now() + settings_.abortTimeout;
    try {
        control_.send("ABOR", "ABOR", deadline, false);
        control_.send("NOOP", "NOOP", deadline, false);
        while (control_.readReply(deadline, false).code != 200) { }
    } catch (const FtpFailure&) {
        // No answer to the abort: the session is closed and the caller's failure stands.
        control_.close();
    }
}

void FtpClient::transfer(Transport& data, const std::function<void()>& steps)
{
    setState(SessionState::Transferring);
    try {
        steps();
    } catch (const FtpFailure& failure) {
        // A cancel may come in any phase, while a command's reply is awaited
        // too: the abort sweeps up whatever the server still has to say.
        if (failure.code() == FtpError::Cancelled && !waiter_.closing() && control_.isOpen())
            abortData(data);
        throw;
    }
    setState(SessionState::Idle);
}

std::int64_t FtpClient::remoteSize(const std::string& name)
{
    const Reply reply = command("SIZE", name);
    if (reply.code != 213)
        return -1;
    return parseSizeReply(reply.text).value_or(-1);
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

bool FtpClient::GetFile(const std::string& localName, const std::string& remoteName)
{
    return runOperation([this, dir = LocalDirectory::current(), localName, remoteName, binary = BinaryTransfer,
                         sink = progressToCaller()] { downloadFile(dir, localName, remoteName, binary, sink); });
}

bool FtpClient::PutFile(const std::string& localName, const std::string& remoteName)
{
    return runOperation([this, dir = LocalDirectory::current(), localName, remoteName, binary = BinaryTransfer,
                         sink = progressToCaller()] { uploadFile(dir, localName, remoteName, binary, sink); });
}

void FtpClient::downloadFile(const LocalDirectory& localDir, const std::string& localName,
                             const std::string& remoteName, bool binary, const ProgressReporter::Sink& sink)
{
    requireIdle();
    requireSendable(remoteName, "remote file name");
    if (remoteName.empty())
        throw FtpFailure(FtpError::InvalidArgument, "no remote file name given");
    if (!isSafeLocalName(localName)) {
        throw FtpFailure(FtpError::InvalidArgument, "\"" + localName + "\" cannot be a local file name");
    }
    DownloadTarget target(localDir.take(), localName);
    Transport data;
    Resume resume;
    downloadWithRetry(data, target, binary, resume, [&] {
        // SIZE is asked in binary type: some servers refuse it in text type.
        setType('I');
        std::int64_t size = remoteSize(remoteName);
        setType(binary ? 'I' : 'A');

        data = openDataConnection();
        const std::int64_t offset = restartAt(target, resume, size);
        const Reply started = startDataCommand(data, "RETR", remoteName);
        if (size < 0)
            size = parseSizeIn150(started.text).value_or(-1);
        resume.announced = size;

        ProgressReporter progress(sink, size, offset);
        DataPump pump(waiter_, settings_.dataIdleTimeout, progress);
        const auto outcome = binary ? pump.receiveBinary(data, target.fd(), size < 0 ? size : size - offset)
                                    : pump.receiveText(data, target.fd());
        finishData(data, outcome);
        if (binary && size >= 0 && offset + outcome.localBytes != size) {
            throw FtpFailure(FtpError::DataConnectionFailed,
                             "the file arrived incomplete: " + std::to_string(offset + outcome.localBytes) + " of "
                                 + std::to_string(size) + " bytes");
        }
        target.commit();
        progress.complete();
    });
}

void FtpClient::uploadFile(const LocalDirectory& localDir, const std::string& localName, const std::string& remoteName,
                           bool binary, const ProgressReporter::Sink& sink)
{
    requireIdle();
    requireSendable(remoteName, "remote file name");
    if (remoteName.empty())
        throw FtpFailure(FtpError::InvalidArgument, "no remote file name given");
    if (localName.empty() || localName.find('\0') != std::string::npos) {
        throw FtpFailure(FtpError::InvalidArgument, "no valid local file name given");
    }
    struct stat info { };
    const UniqueFd file = openUploadSource(localDir.take().get(), localName, info);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Transport data;
    transfer(data, [&] {
        setType(binary ? 'I' : 'A');
        data = openDataConnection();
        startDataCommand(data, "STOR", remoteName);

        ProgressReporter progress(sink, info.st_size);
        DataPump pump(waiter_, settings_.dataIdleTimeout, progress);
        const auto outcome =
            binary ? pump.sendBinary(data, file.get(), info.st_size) : pump.sendText(data, file.get(), info.st_size);
        recovery_.sentData = outcome.localBytes > 0;
        finishData(data, outcome);
        progress.complete();
    });
}

}  // namespace quindo::engine
