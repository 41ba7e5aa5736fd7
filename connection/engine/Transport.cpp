/*
 * Drives one socket, plain or under a TlsChannel, through the engine's Waiter. startTls loops the
 * handshake, waiting for whatever it asks for. receive and send map each TLS status through settle
 * onto recv and send results and record what to poll for in waitEvents_; tlsFailed_ and truncated_
 * stay set until reset. close ends a TLS connection cleanly, while reset drops it at once.
 */
#include "connection/engine/Transport.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/Trace.h"

namespace quindo::engine {

void Transport::reset()
{
    // The channel is freed before the descriptor it uses is closed.
    tls_.reset();
    fd_.reset();
    waitEvents_ = 0;
    tlsFailed_ = false;
    truncated_ = false;
}

void Transport::startTls(const TlsContext& context, const std::string& host, const TlsSession* resume, Waiter& waiter,
                         Waiter::Clock::time_point deadline, bool cancellable)
{
    // The client speaks first in TLS: bytes already here came in the clear
    // from someone else than the TLS server, and nothing of them is read.
    char early = 0;
    // MSG_PEEK leaves any byte in place and MSG_DONTWAIT keeps the check from blocking; a result
    // of 0 (the peer closed) or -1 with EAGAIN lets the handshake start and report the outcome.
    if (::recv(fd_.get(), &early, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
        reset();
        trace::note("tls", "bytes in the clear came before the handshake");
        throw FtpFailure(FtpError::TlsHandshakeFailed, "bytes in the clear came before the TLS handshake");
    }
    tls_ = std::make_unique<TlsChannel>(context, fd_.get(), host, resume);
    for (;;) {
        const auto status = tls_->handshake();
        if (status == TlsChannel::Status::Done) {
            if (trace::on())
                trace::note("tls", tls_->description());
            return;
        }
        if (status != TlsChannel::Status::WantRead && status != TlsChannel::Status::WantWrite) {
            // Closed leaves no OpenSSL error text, so an end of stream is described in one fixed
            // phrase in both cases.
            const std::string why = status == TlsChannel::Status::Closed || status == TlsChannel::Status::Truncated
                ? "the server closed the connection"
                : tls_->error();
            reset();
            trace::note("tls", "the handshake failed: " + why);
            throw TlsHandshakeFailure(FtpError::TlsHandshakeFailed, "the TLS handshake failed: " + why);
        }
        const short events = status == TlsChannel::Status::WantRead ? POLLIN : POLLOUT;
        switch (waiter.waitFor(fd_.get(), events, deadline, cancellable)) {
        case Waiter::Wait::Ready: break;
        case Waiter::Wait::TimedOut:
            reset();
            throw FtpFailure(FtpError::TlsTimedOut, "the server stopped answering during the TLS handshake");
        case Waiter::Wait::Stopped: reset(); throw FtpFailure(FtpError::Cancelled, "stopped during the TLS handshake");
        }
    }
}

ssize_t Transport::settle(TlsChannel::Status status, std::size_t done)
{
    switch (status) {
    case TlsChannel::Status::Done: return static_cast<ssize_t>(done);
    case TlsChannel::Status::Closed: return 0;
    // Truncated reads as an end of stream, like recv's 0, and the caller tells the two apart
    // through truncated().
    case TlsChannel::Status::Truncated: truncated_ = true; return 0;
    case TlsChannel::Status::WantRead:
        waitEvents_ = POLLIN;
        // EAGAIN makes a TLS wait look like one on a non-blocking socket, and waitEvents_ names
        // the direction TLS needs, which may differ from the call: a receive can need POLLOUT.
        errno = EAGAIN;
        return -1;
    case TlsChannel::Status::WantWrite:
        waitEvents_ = POLLOUT;
        errno = EAGAIN;
        return -1;
    case TlsChannel::Status::Failed: break;
    }
    tlsFailed_ = true;
    errno = EPROTO;
    return -1;
}

ssize_t Transport::receive(char* buffer, std::size_t size)
{
    if (!tls_) {
        // Set before the call, so after EAGAIN the poll waits for input; the result and errno come
        // straight from recv.
        waitEvents_ = POLLIN;
        return ::recv(fd_.get(), buffer, size, 0);
    }
    std::size_t done = 0;
    const auto status = tls_->read(buffer, size, done);
    return settle(status, done);
}

ssize_t Transport::send(const char* buffer, std::size_t size)
{
    if (!tls_) {
        waitEvents_ = POLLOUT;
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        return ::send(fd_.get(), buffer, size, MSG_NOSIGNAL);
    }
    std::size_t done = 0;
    const auto status = tls_->write(buffer, size, done);
    return settle(status, done);
}

std::string Transport::errorText() const
{
    // errno must still be the value left by the -1 being described, since any call in between can
    // change it.
    if (tlsFailed_ && tls_)
        return "TLS: " + tls_->error();
    return std::strerror(errno);
}

void Transport::closeNotify()
{
    if (tls_ && fd_)
        tls_->shutdown();
}

void Transport::close(Waiter& waiter, Waiter::Clock::time_point deadline)
{
    if (tls_ && fd_) {
        for (;;) {
            const auto status = tls_->shutdown();
            if (status != TlsChannel::Status::WantWrite && status != TlsChannel::Status::WantRead)
                break;
            if (waiter.waitFor(fd_.get(), POLLOUT, deadline) != Waiter::Wait::Ready)
                break;
        }
        // Closing a socket with unread bytes (a TLS 1.3 session ticket, the
        // server's close_notify) sends a reset, and the server may then lose
        // the end of an upload it has not read yet: end our side and read
        // until the server closes.
        ::shutdown(fd_.get(), SHUT_WR);
        // After SHUT_WR the loop reads until the server's end of stream, a read error, or a wait
        // that is not Ready; EINTR retries at once.
        char sink[4096];
        for (;;) {
            const auto n = ::recv(fd_.get(), sink, sizeof sink, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (n < 0 && errno == EAGAIN && waiter.waitFor(fd_.get(), POLLIN, deadline) != Waiter::Wait::Ready) {
                break;
            }
        }
    }
    reset();
}

}  // namespace quindo::engine
