#pragma once

#include <cstdint>

namespace quindo {

// The last code the component's error event delivered. Callers set it to 0
// before an operation and count 22001 and above afterwards as a failure.
inline std::int16_t LastFtpError = 0;

}  // namespace quindo
