#include "connection/engine/DataPump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "connection/engine/TextConversion.h"
#include "core/FileDescriptor.h"

namespace quindo::engine {

namespace {

// Small enough to stay in the CPU cache while it is copied, large enough to
// keep system calls few: 256 KiB measured fastest for downloads.
constexpr std::size_t ChunkSize = 256 * 1024;
// Uploads go out in the size servers read in (vsftpd reads 64 KiB at a time):
// against vsftpd this measured faster than both smaller and larger pieces.
constexpr std::size_t SendChunk = 64 * 1024;

std::string systemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// One buffer per worker thread, for the life of the thread: transfers one
// after another reuse it, so memory stays flat over a long session.
std::vector<char>& DataPump::buffer()
{
    thread_local std::vector<char> shared(ChunkSize);
    return shared;
}

std::optional<PumpOutcome::Kind> DataPump::waitReady(int socket, short events)
{
    switch (waiter_.waitFor(socket, events, Waiter::Clock::now() + idleTimeout_)) {
    case Waiter::Wait::Ready: return std::nullopt;
    case Waiter::Wait::Stopped: return PumpOutcome::Kind::Stopped;
    case Waiter::Wait::TimedOut: break;
    }
    return PumpOutcome::Kind::TimedOut;
}

PumpOutcome DataPump::finish(PumpOutcome::Kind kind, std::string detail)
{
    return PumpOutcome{kind, std::move(detail), localBytes_};
}

template <typename MoveChunk>
PumpOutcome DataPump::pump(const Transport& socket, MoveChunk moveChunk)
{
    for (;;) {
        if (waiter_.cancelled())
            return finish(PumpOutcome::Kind::Stopped);
        Step step = moveChunk();
        switch (step.kind) {
        case Step::Kind::Moved: progress_.advance(localBytes_); break;
        case Step::Kind::Wait:
            if (const auto end = waitReady(socket.fd(), step.events))
                return finish(*end);
            break;
        case Step::Kind::End: return finish(PumpOutcome::Kind::Complete);
        case Step::Kind::Failed: return finish(step.failure, std::move(step.detail));
        }
    }
}

PumpOutcome DataPump::receiveBinary(Transport& socket, int file, std::int64_t limit)
{
    // splice(2) moves the socket's pages into a pipe and from there into the
    // page cache, which saves one copy through user space for each byte;
    // encrypted bytes must go through OpenSSL instead.
    // A file known to fit in one chunk is copied: setting up and closing the
    // pipe would cost more system calls than the one copy saves.
    int pipeEnds[2] = {-1, -1};
    bool spliceOff = socket.encrypted() || (limit >= 0 && limit < static_cast<std::int64_t>(ChunkSize))
        || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0;
    const UniqueFd readEnd(pipeEnds[0]);
    const UniqueFd writeEnd(pipeEnds[1]);
    if (!spliceOff)
        ::fcntl(writeEnd.get(), F_SETPIPE_SZ, static_cast<int>(ChunkSize));
    const auto outcome = pump(socket, [&]() -> Step {
        // With a known size, one byte more than announced is asked for, so that a longer file shows at once.
        const std::size_t most = limit < 0
            ? ChunkSize
            : static_cast<std::size_t>(std::min<std::int64_t>(ChunkSize, limit - localBytes_ + 1));
        Step step = spliceOff ? copyChunk(socket, file, most)
                              : spliceChunk(socket.fd(), file, most, spliceOff, readEnd.get(), writeEnd.get());
        if (limit >= 0 && localBytes_ > limit) {
            return Step::failed(PumpOutcome::Kind::Overrun,
                                "the server sent more than the " + std::to_string(limit) + " bytes it announced");
        }
        return step;
    });
    return outcome;
}

DataPump::Step DataPump::spliceChunk(int socket, int file, std::size_t most, bool& spliceOff, int pipeIn, int pipeOut)
{
    const auto in = ::splice(socket, nullptr, pipeOut, nullptr, most, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
    if (in == 0)
        return Step::end();
    if (in < 0) {
        if (errno == EINVAL && localBytes_ == 0) {
            spliceOff = true;
            return Step::moved();
        }
        if (errno == EINTR)
            return Step::moved();
        if (errno != EAGAIN) {
            return Step::failed(PumpOutcome::Kind::NetworkError, systemError("the data connection broke"));
        }
        return Step::waitFor(POLLIN);
    }
    auto left = in;
    while (left > 0) {
        const auto out = ::splice(pipeIn, nullptr, file, nullptr, static_cast<std::size_t>(left), SPLICE_F_MOVE);
        if (out < 0 && errno == EINTR)
            continue;
        if (out > 0) {
            left -= out;
            localBytes_ += out;
            continue;
        }
        if (localBytes_ == 0 && out < 0 && errno == EINVAL) {
            // The file system takes no splice; the bytes already in the pipe are written by hand.
            auto& buf = buffer();
            const auto got = ::read(pipeIn, buf.data(), static_cast<std::size_t>(left));
            if (got != left || !WriteAll(file, buf.data(), static_cast<std::size_t>(got)))
                break;
            localBytes_ += got;
            spliceOff = true;
            return Step::moved();
        }
        break;
    }
    if (left > 0) {
        return Step::failed(PumpOutcome::Kind::LocalError, systemError("cannot write the local file"));
    }
    return Step::moved();
}

ssize_t DataPump::receiveSome(Transport& socket, char* data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const auto n = socket.receive(data + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            if (!socket.encrypted())
                break;
            continue;
        }
        if (got > 0)
            break;  // the end or the error shows again on the next call
        return n;
    }
    return static_cast<ssize_t>(got);
}

// A send or receive that moved nothing: retried, waited for, or the end of the transfer.
DataPump::Step DataPump::socketStalled(const Transport& socket)
{
    if (errno == EINTR)
        return Step::moved();
    if (errno != EAGAIN)
        return Step::failed(PumpOutcome::Kind::NetworkError, "the data connection broke: " + socket.errorText());
    return Step::waitFor(socket.waitEvents());
}

DataPump::Step DataPump::copyChunk(Transport& socket, int file, std::size_t most)
{
    auto& buf = buffer();
    const auto n = receiveSome(socket, buf.data(), std::min(most, buf.size()));
    if (n == 0)
        return Step::end();
    if (n < 0) {
        return socketStalled(socket);
    }
    if (!WriteAll(file, buf.data(), static_cast<std::size_t>(n))) {
        return Step::failed(PumpOutcome::Kind::LocalError, systemError("cannot write the local file"));
    }
    localBytes_ += n;
    return Step::moved();
}

PumpOutcome DataPump::receiveText(Transport& socket, int file)
{
    CrLfToLf convert;
    converted_.reserve(ChunkSize + 1);
    return pump(socket, [&] { return receiveTextChunk(socket, file, convert); });
}

DataPump::Step DataPump::receiveTextChunk(Transport& socket, int file, CrLfToLf& convert)
{
    auto& buf = buffer();
    const auto n = receiveSome(socket, buf.data(), buf.size());
    if (n < 0) {
        return socketStalled(socket);
    }
    converted_.clear();
    if (n == 0) {
        convert.finish(converted_);
    } else {
        convert.convert(std::string_view(buf.data(), static_cast<std::size_t>(n)), converted_);
    }
    if (!WriteAll(file, converted_.data(), converted_.size())) {
        return Step::failed(PumpOutcome::Kind::LocalError, systemError("cannot write the local file"));
    }
    localBytes_ += static_cast<std::int64_t>(converted_.size());
    return n == 0 ? Step::end() : Step::moved();
}

// Plain read and send: on loopback against vsftpd this measured faster than
// sendfile(2), and MSG_NOSIGNAL keeps a dropped connection from raising SIGPIPE.
PumpOutcome DataPump::sendBinary(Transport& socket, int file, std::int64_t size)
{
    return pump(socket, [&] { return sendChunk(socket, file, size, nullptr); });
}

PumpOutcome DataPump::sendText(Transport& socket, int file, std::int64_t size)
{
    LfToCrLf convert;
    converted_.reserve(2 * SendChunk);
    return pump(socket, [&] { return sendChunk(socket, file, size, &convert); });
}

// Reads the next piece of the file when the last one has gone out, then
// sends what the socket takes. Progress counts a piece once it is all sent.
DataPump::Step DataPump::sendChunk(Transport& socket, int file, std::int64_t size, LfToCrLf* convert)
{
    if (outLeft_ == 0) {
        auto& buf = buffer();
        const auto n = ::read(file, buf.data(), SendChunk);
        if (n < 0) {
            if (errno == EINTR)
                return Step::moved();
            return Step::failed(PumpOutcome::Kind::LocalError, systemError("cannot read the local file"));
        }
        readBytes_ += n;
        if (readBytes_ > size || (n == 0 && readBytes_ != size)) {
            return Step::failed(PumpOutcome::Kind::LocalError, "the file changed while it was being sent");
        }
        if (n == 0)
            return Step::end();
        out_ = buf.data();
        outLeft_ = static_cast<std::size_t>(n);
        if (convert) {
            converted_.clear();
            convert->convert(std::string_view(buf.data(), outLeft_), converted_);
            out_ = converted_.data();
            outLeft_ = converted_.size();
        }
    }
    const auto n = socket.send(out_, outLeft_);
    if (n < 0) {
        return socketStalled(socket);
    }
    out_ += n;
    outLeft_ -= static_cast<std::size_t>(n);
    if (outLeft_ == 0)
        localBytes_ = readBytes_;
    return Step::moved();
}

}  // namespace quindo::engine
