#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "connection/engine/ProgressReporter.h"
#include "connection/engine/Transport.h"
#include "connection/engine/Waiter.h"

namespace quindo::engine {

class CrLfToLf;
class LfToCrLf;

// How a stream between a data connection and a local file ended.
struct PumpOutcome {
    enum class Kind { Complete, Stopped, TimedOut, NetworkError, LocalError, Overrun } kind = Kind::Complete;
    std::string detail;
    std::int64_t localBytes = 0;  // bytes written to or read from the local file
};

// Moves one file's bytes over a connected, non-blocking data socket, in large
// buffers and never the whole file in memory. Progress counts local bytes,
// so that it matches the local size in text mode too. Runs on the session's
// worker: nothing here waits for the window thread, and a stop ends it
// between two chunks or in the middle of any wait.
class DataPump {
public:
    DataPump(Waiter& waiter, std::chrono::milliseconds idleTimeout, ProgressReporter& progress)
        : waiter_(waiter), idleTimeout_(idleTimeout), progress_(progress)
    { }

    // Until the server closes the data connection. A binary download with a
    // known size (limit >= 0) ends as Overrun as soon as more bytes arrive:
    // a server that lies about the size cannot fill the disk.
    PumpOutcome receiveBinary(Transport& socket, int file, std::int64_t limit);
    PumpOutcome receiveText(Transport& socket, int file);
    // Until the end of the local file, which must hold exactly `size` bytes:
    // a file that shrinks or grows while it is sent ends as LocalError.
    PumpOutcome sendBinary(Transport& socket, int file, std::int64_t size);
    PumpOutcome sendText(Transport& socket, int file, std::int64_t size);

private:
    // What one step of a transfer did: moved a chunk, must wait for the
    // socket, reached the end, or failed.
    struct Step {
        enum class Kind { Moved, Wait, End, Failed } kind = Kind::Moved;
        short events = 0;
        PumpOutcome::Kind failure = PumpOutcome::Kind::Complete;
        std::string detail;

        static Step moved() { return {}; }
        static Step waitFor(short events) { return {Kind::Wait, events, PumpOutcome::Kind::Complete, {}}; }
        static Step end() { return {Kind::End, 0, PumpOutcome::Kind::Complete, {}}; }
        static Step failed(PumpOutcome::Kind failure, std::string detail)
        {
            return {Kind::Failed, 0, failure, std::move(detail)};
        }
    };

    // The one chunk loop of every direction: stops, waits, progress.
    template <typename MoveChunk>
    PumpOutcome pump(const Transport& socket, MoveChunk moveChunk);
    std::optional<PumpOutcome::Kind> waitReady(int socket, short events);
    Step spliceChunk(int socket, int file, std::size_t most, bool& spliceOff, int pipeIn, int pipeOut);
    static Step socketStalled(const Transport& socket);
    Step copyChunk(Transport& socket, int file, std::size_t most);
    Step receiveTextChunk(Transport& socket, int file, CrLfToLf& convert);
    Step sendChunk(Transport& socket, int file, std::int64_t size, LfToCrLf* convert);
    // Fills as much of the buffer as has arrived, without waiting: TLS hands
    // over one record (16 KiB at most) per read, and the file still gets large writes.
    static ssize_t receiveSome(Transport& socket, char* data, std::size_t size);
    PumpOutcome finish(PumpOutcome::Kind kind, std::string detail = {});

    static std::vector<char>& buffer();

    Waiter& waiter_;
    std::chrono::milliseconds idleTimeout_;
    ProgressReporter& progress_;
    std::int64_t localBytes_ = 0;
    // Uploads: bytes read from the file, and the part of the last piece not yet sent.
    std::int64_t readBytes_ = 0;
    const char* out_ = nullptr;
    std::size_t outLeft_ = 0;
    // Text mode: the converted piece.
    std::string converted_;
};

}  // namespace quindo::engine
