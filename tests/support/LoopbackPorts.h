#pragma once

#include <cstdint>

namespace quindo::testing {

// A block of `count` consecutive TCP ports on 127.0.0.1 that are free now,
// chosen at random below the kernel's ephemeral range, so that tests running
// in parallel (ctest -j) and the kernel's own choices rarely meet. Returns the first.
std::uint16_t freeLoopbackPortBlock(int count);

// True when something accepts TCP connections on 127.0.0.1:port.
bool acceptsConnections(std::uint16_t port);

}  // namespace quindo::testing
