#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "connection/engine/Socket.h"
#include "connection/engine/TlsChannel.h"
#include "connection/engine/Waiter.h"

namespace quindo::engine {

// One connection of the session, in the clear or under TLS. receive() and
// send() behave like recv(2) and send(2) on a non-blocking socket (bytes, 0 at
// the end of the stream, -1 with errno), so that the same loops serve both; after
// EAGAIN, waitEvents() says what to poll for: TLS may need to write in order
// to read, or the reverse.
class Transport {
public:
    Transport() = default;
    explicit Transport(UniqueFd fd) : fd_(std::move(fd)) { }

    int fd() const { return fd_.get(); }
    explicit operator bool() const { return static_cast<bool>(fd_); }
    // Closes at once, without close_notify (an abort, a broken connection).
    void reset();
    bool encrypted() const { return static_cast<bool>(tls_); }
    const TlsChannel* tls() const { return tls_.get(); }

    // The TLS handshake as a client, waiting no later than deadline. Throws
    // FtpFailure: TlsTimedOut, TlsHandshakeFailed (bytes already waiting
    // before it, which a TLS server never sends first, included), or Cancelled on a stop.
    void startTls(const TlsContext& context, const std::string& host, const TlsSession* resume, Waiter& waiter,
                  Waiter::Clock::time_point deadline, bool cancellable);

    ssize_t receive(char* buffer, std::size_t size);
    // The encrypted stream ended (receive() gave 0) without the peer's
    // close_notify: the end cannot be told from a cut.
    bool truncated() const { return truncated_; }
    ssize_t send(const char* buffer, std::size_t size);
    short waitEvents() const { return waitEvents_; }
    // The words for the last -1: OpenSSL's for a TLS failure, else the system's.
    std::string errorText() const;

    // Sends close_notify if there is room for it now; never waits.
    void closeNotify();
    // Sends close_notify (waiting no later than deadline for room to send it,
    // or until a stop) and closes: the clean end of an encrypted upload or session.
    void close(Waiter& waiter, Waiter::Clock::time_point deadline);

private:
    ssize_t settle(TlsChannel::Status status, std::size_t done);

    UniqueFd fd_;
    std::unique_ptr<TlsChannel> tls_;
    short waitEvents_ = 0;
    bool tlsFailed_ = false;
    bool truncated_ = false;
};

}  // namespace quindo::engine
