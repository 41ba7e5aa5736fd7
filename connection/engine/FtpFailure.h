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

}  // namespace quindo::engine
