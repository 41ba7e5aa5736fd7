#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection/engine/EventSlices.h"
#include "connection/engine/ProgressReporter.h"

namespace quindo::engine {

// How a stream between a data connection and a local file ended.
struct PumpOutcome {
    enum class Kind { Complete, Stopped, TimedOut, NetworkError, LocalError } kind = Kind::Complete;
    std::string detail;
    std::int64_t localBytes = 0;  // bytes written to or read from the local file
};

// Moves one file's bytes over a connected, non-blocking data socket, in large
// buffers and never the whole file in memory. Progress counts local bytes,
// so that it matches the local size in text mode too. Every wait lets the
// program's events run and ends early when a stop is requested.
class DataPump {
public:
    DataPump(EventSlices& slices, std::chrono::milliseconds idleTimeout, ProgressReporter& progress)
        : slices_(slices), idleTimeout_(idleTimeout), progress_(progress) {}

    // Until the server closes the data connection.
    PumpOutcome receiveBinary(int socket, int file);
    PumpOutcome receiveText(int socket, int file);
    // Until the end of the local file.
    PumpOutcome sendBinary(int socket, int file);
    PumpOutcome sendText(int socket, int file);

private:
    // Waits until the socket is ready; otherwise why the transfer must end.
    std::optional<PumpOutcome::Kind> waitReady(int socket, short events);
    PumpOutcome receiveSpliced(int socket, int file, bool& unsupported);
    PumpOutcome receiveCopied(int socket, int file);
    bool writeAll(int file, const char* data, std::size_t size, std::string& error);
    PumpOutcome sendAll(int socket, const char* data, std::size_t size);
    PumpOutcome finish(PumpOutcome::Kind kind, std::string detail = {});

    static std::vector<char>& buffer();

    EventSlices& slices_;
    std::chrono::milliseconds idleTimeout_;
    ProgressReporter& progress_;
    std::int64_t localBytes_ = 0;
};

}  // namespace quindo::engine
