#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "connection/engine/EventSlices.h"
#include "connection/engine/ReplyReader.h"
#include "connection/engine/Socket.h"

namespace quindo::engine {

// The control connection: commands out, replies in. Every reply of the
// session is read here, so a 421 or a closed connection is handled once,
// wherever it arrives: the connection is closed and FtpFailure(lostCode) thrown.
class ControlConnection {
public:
    explicit ControlConnection(EventSlices& slices) : slices_(slices) {}

    void open(UniqueFd fd);
    void close();
    bool isOpen() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }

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
    UniqueFd fd_;
    ReplyReader reader_;
    std::int16_t lostCode_ = 0;
    std::string lastCommand_;
};

}  // namespace quindo::engine
