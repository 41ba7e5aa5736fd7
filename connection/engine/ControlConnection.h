#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "connection/engine/EventSlices.h"
#include "connection/engine/ReplyReader.h"
#include "connection/engine/Socket.h"
#include "connection/engine/Transport.h"

namespace quindo::engine {

// The control connection: commands out, replies in. Every reply of the
// session is read here, so a 421 or a closed connection is handled once,
// wherever it arrives: the connection is closed and FtpFailure(lostCode) thrown.
class ControlConnection {
public:
    explicit ControlConnection(EventSlices& slices) : slices_(slices) {}

    void open(UniqueFd fd);
    void close();
    bool isOpen() const { return static_cast<bool>(link_); }
    int fd() const { return link_.fd(); }

    // Upgrades the connection to TLS (after 234 to AUTH TLS), with the
    // handshake bounded by timeout. Throws FtpFailure as Transport::startTls.
    void startTls(const TlsContext& context, const std::string& host, std::chrono::milliseconds timeout);
    bool encrypted() const { return link_.encrypted(); }
    const TlsChannel* tls() const { return link_.tls(); }
    // After QUIT: close_notify when encrypted, then the end of our sending side.
    void finishSending();

    // The code thrown when the server ends the session: ConnectionRefused
    // while logging in, NotConnected afterwards.
    void setLostCode(std::int16_t code) { lostCode_ = code; }

    // Sends one command line; shown is the text used in error descriptions
    // (so that a password never appears in one).
    void send(const std::string& line, const std::string& shown, std::chrono::milliseconds timeout);

    // The next reply, preliminary ones included. A time-out closes the
    // connection: a late reply would be taken for the answer to the next command.
    Reply readReply(std::chrono::milliseconds timeout);

    // The command that the next reply answers, for error descriptions.
    const std::string& lastCommand() const { return lastCommand_; }

private:
    [[noreturn]] void lose(const std::string& why, const std::string& reply = {});

    EventSlices& slices_;
    Transport link_;
    ReplyReader reader_;
    std::int16_t lostCode_ = 0;
    std::string lastCommand_;
};

}  // namespace quindo::engine
