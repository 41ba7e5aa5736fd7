#pragma once

#include <string>
#include <string_view>

namespace quindo::engine {

// Text mode turns the network's CR LF line ends (RFC 959 3.1.1.1) into the
// local LF and back. Both work on a stream cut into arbitrary buffers.

// CR LF becomes LF; a CR not followed by LF is kept. A CR at the end of a
// buffer waits for the next one; finish() releases it at the end of the stream.
class CrLfToLf {
public:
    void convert(std::string_view in, std::string& out);
    void finish(std::string& out);

private:
    bool pendingCr_ = false;
};

// A LF not preceded by CR becomes CR LF; an existing CR LF is sent as is, so
// a file that already has CR LF line ends is not given a second CR.
class LfToCrLf {
public:
    void convert(std::string_view in, std::string& out);

private:
    bool lastWasCr_ = false;
};

}  // namespace quindo::engine
