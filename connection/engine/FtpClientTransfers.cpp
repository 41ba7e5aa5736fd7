#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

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

// Passive mode (RFC 2428 EPSV, then RFC 959 PASV): the address in a PASV
// reply is never used, the data connection goes to the control connection's
// peer, so a server cannot send the client to a third host.
std::int16_t codeForFinalReply(const Reply& reply) {
    return reply.code == 425 || reply.code == 426 ? FtpError::DataConnectionFailed : FtpError::CommandRefused;
}

}  // namespace

UniqueFd FtpClient::openDataConnection() {
    std::optional<std::uint16_t> port;
    if (!epsvRefused_) {
        const Reply reply = command("EPSV");
        if (reply.code == 229) {
            port = parseEpsvPort(reply.text);
            if (!port) throw FtpFailure(FtpError::BadReply, "cannot read the port in the reply to EPSV", reply.text);
        } else if (reply.kind() == 4 || reply.kind() == 5) {
            epsvRefused_ = true;
        } else {
            refused(reply);
        }
    }
    if (!port) {
        const Reply reply = command("PASV");
        if (reply.code != 227) refused(reply);
        port = parsePasvPort(reply.text);
        if (!port) throw FtpFailure(FtpError::BadReply, "cannot read the port in the reply to PASV", reply.text);
    }
    SocketAddress peer = peerAddress(control_.fd());
    peer.setPort(*port);
    auto connected = connectTcp({peer}, slices_, EventSlices::Clock::now() + settings_.connectTimeout, true);
    switch (connected.outcome) {
    case ConnectResult::Outcome::Connected:
        return std::move(connected.fd);
    case ConnectResult::Outcome::TimedOut:
        throw FtpFailure(FtpError::TimedOut, "timed out opening the data connection to " + peer.text());
    case ConnectResult::Outcome::Stopped:
        throw FtpFailure(FtpError::Cancelled, "the transfer was cancelled");
    case ConnectResult::Outcome::Refused:
        break;
    }
    throw FtpFailure(FtpError::DataConnectionFailed, "cannot open the data connection: " + connected.detail);
}

Reply FtpClient::startDataCommand(UniqueFd& data, const std::string& verb, const std::string& argument) {
    const Reply reply = argument.empty() ? command(verb) : command(verb, argument);
    if (reply.kind() != 1) {
        data.reset();
        refused(reply);
    }
    return reply;
}

// After the bytes: the final reply of the transfer, or the abort.
void FtpClient::finishData(UniqueFd& data, const PumpOutcome& outcome) {
    using Kind = PumpOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Complete:
    case Kind::NetworkError: {
        data.reset();
        Reply reply = control_.readReply(settings_.replyTimeout);
        while (reply.kind() == 1) reply = control_.readReply(settings_.replyTimeout);
        if (outcome.kind == Kind::NetworkError) {
            throw FtpFailure(FtpError::DataConnectionFailed, outcome.detail, reply.text);
        }
        if (reply.kind() != 2) throw FtpFailure(codeForFinalReply(reply), "the transfer failed on the server", reply.text);
        return;
    }
    case Kind::Stopped:
        if (!disconnectPending_) abortData(data);
        throw FtpFailure(FtpError::Cancelled, "the transfer was cancelled");
    case Kind::TimedOut:
        abortData(data);
        throw FtpFailure(FtpError::TimedOut, "the data connection stayed idle for too long");
    case Kind::LocalError:
        abortData(data);
        throw FtpFailure(FtpError::LocalFileError, outcome.detail);
    }
}

// Drops the data connection at once (a reset, so that the server sees a
// broken transfer rather than a complete upload), sends ABOR, and reads every
// reply up to the one for a NOOP sent behind it: servers answer an abort with
// 426 and 226, 225 or 226 alone, in either order, and the session must be in
// step again before the next command.
void FtpClient::abortData(UniqueFd& data) {
    if (data) {
        const linger reset{1, 0};
        ::setsockopt(data.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        data.reset();
    }
    try {
        control_.send("ABOR", "ABOR", settings_.abortTimeout);
        control_.send("NOOP", "NOOP", settings_.abortTimeout);
        while (control_.readReply(settings_.abortTimeout).code != 200) {
        }
    } catch (const FtpFailure&) {
        // No answer to the abort: the session is closed and the caller's failure stands.
        control_.close();
    }
}

std::int64_t FtpClient::remoteSize(const std::string& name) {
    const Reply reply = command("SIZE", name);
    if (reply.code != 213) return -1;
    return parseSizeReply(reply.text).value_or(-1);
}

bool FtpClient::GetFile(const std::string& localName, const std::string& remoteName) {
    return guarded([&] { getFile(localName, remoteName); });
}

bool FtpClient::PutFile(const std::string& localName, const std::string& remoteName) {
    return guarded([&] { putFile(localName, remoteName); });
}

void FtpClient::getFile(const std::string& localName, const std::string& remoteName) {
    requireIdle();
    requireSendable(remoteName, "remote file name");
    if (remoteName.empty()) throw FtpFailure(FtpError::InvalidArgument, "no remote file name given");
    if (!isSafeLocalName(localName)) {
        throw FtpFailure(FtpError::InvalidArgument, "\"" + localName + "\" cannot be a local file name");
    }
    const bool binary = BinaryTransfer;
    // SIZE is asked in binary type: some servers refuse it in text type.
    setType('I');
    std::int64_t size = remoteSize(remoteName);
    setType(binary ? 'I' : 'A');

    DownloadTarget target(localName);
    download_ = &target;
    const struct Forget {
        DownloadTarget*& slot;
        ~Forget() { slot = nullptr; }
    } forget{download_};
    UniqueFd data = openDataConnection();
    const Reply started = startDataCommand(data, "RETR", remoteName);
    if (size < 0) size = parseSizeIn150(started.text).value_or(-1);

    setState(SessionState::Transferring);
    ProgressReporter progress(OnFtpProgress, size);
    DataPump pump(slices_, settings_.dataIdleTimeout, progress);
    const auto outcome = binary ? pump.receiveBinary(data.get(), target.fd()) : pump.receiveText(data.get(), target.fd());
    finishData(data, outcome);
    if (binary && size >= 0 && outcome.localBytes != size) {
        throw FtpFailure(FtpError::DataConnectionFailed, "the file arrived incomplete: " +
                                                             std::to_string(outcome.localBytes) + " of " +
                                                             std::to_string(size) + " bytes");
    }
    target.commit();
    setState(SessionState::Idle);
    progress.complete();
}

void FtpClient::putFile(const std::string& localName, const std::string& remoteName) {
    requireIdle();
    requireSendable(remoteName, "remote file name");
    if (remoteName.empty()) throw FtpFailure(FtpError::InvalidArgument, "no remote file name given");
    if (localName.empty() || localName.find('\0') != std::string::npos) {
        throw FtpFailure(FtpError::InvalidArgument, "no valid local file name given");
    }
    const bool binary = BinaryTransfer;
    struct stat info {};
    const UniqueFd file = openUploadSource(localName, info);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    setType(binary ? 'I' : 'A');

    UniqueFd data = openDataConnection();
    startDataCommand(data, "STOR", remoteName);

    setState(SessionState::Transferring);
    ProgressReporter progress(OnFtpProgress, info.st_size);
    DataPump pump(slices_, settings_.dataIdleTimeout, progress);
    const auto outcome = binary ? pump.sendBinary(data.get(), file.get()) : pump.sendText(data.get(), file.get());
    finishData(data, outcome);
    setState(SessionState::Idle);
    progress.complete();
}

}  // namespace quindo::engine
