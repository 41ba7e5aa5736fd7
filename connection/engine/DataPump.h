#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection/engine/EventSlices.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/Transport.h"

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
    PumpOutcome receiveBinary(Transport& socket, int file);
    PumpOutcome receiveText(Transport& socket, int file);
    // Until the end of the local file.
    PumpOutcome sendBinary(Transport& socket, int file);
    PumpOutcome sendText(Transport& socket, int file);

private:
    // Waits until the socket is ready; otherwise why the transfer must end.
    std::optional<PumpOutcome::Kind> waitReady(int socket, short events);
    PumpOutcome receiveSpliced(Transport& socket, int file, bool& unsupported);
    PumpOutcome receiveCopied(Transport& socket, int file);
    // Fills as much of buffer as arrives without waiting (TLS gives one record per read).
    ssize_t receiveSome(Transport& socket, char* buffer, std::size_t size);
    bool writeAll(int file, const char* data, std::size_t size, std::string& error);
    PumpOutcome sendAll(Transport& socket, const char* data, std::size_t size);
    PumpOutcome broken(const Transport& socket);
    PumpOutcome finish(PumpOutcome::Kind kind, std::string detail = {});

    static std::vector<char>& buffer();

    EventSlices& slices_;
    std::chrono::milliseconds idleTimeout_;
    ProgressReporter& progress_;
    std::int64_t localBytes_ = 0;
};

}  // namespace quindo::engine
