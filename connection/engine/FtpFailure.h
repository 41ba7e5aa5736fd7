#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quindo::engine {

// Thrown inside the engine when a step fails; the component turns it into one
// OnFtpError event at the boundary of the public call.
class FtpFailure : public std::runtime_error {
public:
    FtpFailure(std::int16_t code, const std::string& description, std::string serverReply = {})
        : std::runtime_error(description), code_(code), serverReply_(std::move(serverReply))
    { }

    std::int16_t code() const { return code_; }
    const std::string& serverReply() const { return serverReply_; }

private:
    std::int16_t code_;
    std::string serverReply_;
};

// The TLS handshake itself failed (no TLS server behind a 234, say), as
// opposed to bytes in the clear before it, which only someone on the path sends.
class TlsHandshakeFailure : public FtpFailure {
public:
    using FtpFailure::FtpFailure;
};

}  // namespace quindo::engine
