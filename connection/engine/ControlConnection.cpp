#include "connection/engine/ControlConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "connection/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"

namespace quindo::engine {

void ControlConnection::open(UniqueFd fd) {
    fd_ = std::move(fd);
    reader_ = ReplyReader{};
    lastCommand_ = "the greeting";
}

void ControlConnection::close() {
    fd_.reset();
    reader_ = ReplyReader{};
}

void ControlConnection::send(const std::string& line, const std::string& shown, Deadline deadline, bool cancellable) {
    if (!fd_) throw FtpFailure(FtpError::NotConnected, "not connected");
    lastCommand_ = shown;
    const std::string wire = line + "\r\n";
    std::size_t sent = 0;
    while (sent < wire.size()) {
        const auto n = ::send(fd_.get(), wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            const auto wait = waiter_.waitFor(fd_.get(), POLLOUT, deadline, cancellable);
            if (wait == Waiter::Wait::Stopped) throw FtpFailure(FtpError::Cancelled, "stopped while sending " + shown);
            if (wait == Waiter::Wait::TimedOut) {
                close();
                throw FtpFailure(FtpError::TimedOut, "timed out sending " + shown);
            }
        } else {
            lose(std::string("the control connection broke while sending ") + shown + ": " + std::strerror(errno));
        }
    }
}

Reply ControlConnection::readReply(Deadline deadline, bool cancellable) {
    if (!fd_) throw FtpFailure(FtpError::NotConnected, "not connected");
    char buffer[4096];
    while (!reader_.hasReply()) {
        const auto n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            try {
                reader_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            } catch (const FtpFailure&) {
                close();
                throw;
            }
        } else if (n == 0) {
            lose("the server closed the connection (waiting for the reply to " + lastCommand_ + ")");
        } else if (errno == EAGAIN || errno == EINTR) {
            const auto wait = waiter_.waitFor(fd_.get(), POLLIN, deadline, cancellable);
            if (wait == Waiter::Wait::Stopped) {
                throw FtpFailure(FtpError::Cancelled, "stopped waiting for the reply to " + lastCommand_);
            }
            if (wait == Waiter::Wait::TimedOut) {
                close();
                throw FtpFailure(FtpError::TimedOut, "timed out waiting for the reply to " + lastCommand_);
            }
        } else {
            lose(std::string("the control connection broke: ") + std::strerror(errno));
        }
    }
    Reply reply = reader_.takeReply();
    if (reply.code == 421) lose("the server ended the session", reply.text);
    return reply;
}

void ControlConnection::lose(const std::string& why, const std::string& reply) {
    close();
    throw FtpFailure(lostCode_ ? lostCode_ : FtpError::NotConnected, why, reply);
}

}  // namespace quindo::engine
