#include "connection/engine/DataPump.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "connection/engine/Socket.h"
#include "connection/engine/TextConversion.h"

namespace quindo::engine {

namespace {

// Small enough to stay in the CPU cache while it is copied, large enough to
// keep system calls few: 256 KiB measured fastest for downloads.
constexpr std::size_t ChunkSize = 256 * 1024;
// Uploads go out in the size servers read in (vsftpd reads 64 KiB at a time):
// against vsftpd this measured faster than both smaller and larger pieces.
constexpr std::size_t SendChunk = 64 * 1024;

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

// One buffer for the life of the process: transfers one after another reuse
// it, so memory stays flat over a long session.
std::vector<char>& DataPump::buffer() {
    static std::vector<char> shared(ChunkSize);
    return shared;
}

std::optional<PumpOutcome::Kind> DataPump::waitReady(int socket, short events) {
    switch (slices_.waitFor(socket, events, EventSlices::Clock::now() + idleTimeout_, true)) {
    case EventSlices::Wait::Ready:
        return std::nullopt;
    case EventSlices::Wait::Stopped:
        return PumpOutcome::Kind::Stopped;
    case EventSlices::Wait::TimedOut:
        break;
    }
    return PumpOutcome::Kind::TimedOut;
}

PumpOutcome DataPump::broken(const Transport& socket) {
    return finish(PumpOutcome::Kind::NetworkError, "the data connection broke: " + socket.errorText());
}

PumpOutcome DataPump::finish(PumpOutcome::Kind kind, std::string detail) {
    return PumpOutcome{kind, std::move(detail), localBytes_};
}

bool DataPump::writeAll(int file, const char* data, std::size_t size, std::string& error) {
    while (size > 0) {
        const auto n = ::write(file, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = systemError("cannot write the local file");
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

PumpOutcome DataPump::receiveBinary(Transport& socket, int file) {
    if (socket.encrypted()) return receiveCopied(socket, file);
    bool unsupported = false;
    auto outcome = receiveSpliced(socket, file, unsupported);
    return unsupported ? receiveCopied(socket, file) : outcome;
}

// splice(2) moves the socket's pages into a pipe and from there into the page
// cache, which saves one copy through user space for each byte.
PumpOutcome DataPump::receiveSpliced(Transport& socket, int file, bool& unsupported) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        unsupported = true;
        return {};
    }
    const UniqueFd readEnd(pipeEnds[0]);
    const UniqueFd writeEnd(pipeEnds[1]);
    ::fcntl(writeEnd.get(), F_SETPIPE_SZ, static_cast<int>(ChunkSize));
    for (;;) {
        slices_.pace();
        if (slices_.stopRequested()) return finish(PumpOutcome::Kind::Stopped);
        const auto in = ::splice(socket.fd(), nullptr, writeEnd.get(), nullptr, ChunkSize, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (in == 0) return finish(PumpOutcome::Kind::Complete);
        if (in < 0) {
            if (errno == EINVAL && localBytes_ == 0) {
                unsupported = true;
                return {};
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return finish(PumpOutcome::Kind::NetworkError, systemError("the data connection broke"));
            if (const auto end = waitReady(socket.fd(), POLLIN)) return finish(*end);
            continue;
        }
        auto left = in;
        while (left > 0) {
            const auto out = ::splice(readEnd.get(), nullptr, file, nullptr, static_cast<std::size_t>(left), SPLICE_F_MOVE);
            if (out < 0 && errno == EINTR) continue;
            if (out <= 0) {
                if (localBytes_ == 0 && out < 0 && errno == EINVAL) {
                    // The file system takes no splice; the bytes already in the pipe are written by hand.
                    auto& buf = buffer();
                    const auto got = ::read(readEnd.get(), buf.data(), static_cast<std::size_t>(left));
                    std::string error;
                    if (got != left || !writeAll(file, buf.data(), static_cast<std::size_t>(got), error)) {
                        return finish(PumpOutcome::Kind::LocalError, error.empty() ? "cannot write the local file" : error);
                    }
                    localBytes_ += got;
                    unsupported = true;
                    return {};
                }
                return finish(PumpOutcome::Kind::LocalError, systemError("cannot write the local file"));
            }
            left -= out;
            localBytes_ += out;
        }
        progress_.advance(localBytes_);
    }
}

// TLS hands over one record (16 KiB at most) per read: the buffer is filled
// from every record already in, so the file still gets large writes.
ssize_t DataPump::receiveSome(Transport& socket, char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const auto n = socket.receive(data + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            if (!socket.encrypted()) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (got > 0) break;  // the end or the error shows again on the next call
        return n;
    }
    return static_cast<ssize_t>(got);
}

PumpOutcome DataPump::receiveCopied(Transport& socket, int file) {
    auto& buf = buffer();
    for (;;) {
        slices_.pace();
        if (slices_.stopRequested()) return finish(PumpOutcome::Kind::Stopped);
        const auto n = receiveSome(socket, buf.data(), buf.size());
        if (n == 0) return finish(PumpOutcome::Kind::Complete);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return broken(socket);
            if (const auto end = waitReady(socket.fd(), socket.waitEvents())) return finish(*end);
            continue;
        }
        std::string error;
        if (!writeAll(file, buf.data(), static_cast<std::size_t>(n), error)) {
            return finish(PumpOutcome::Kind::LocalError, error);
        }
        localBytes_ += n;
        progress_.advance(localBytes_);
    }
}

PumpOutcome DataPump::receiveText(Transport& socket, int file) {
    auto& buf = buffer();
    CrLfToLf convert;
    std::string out;
    out.reserve(buf.size() + 1);
    for (;;) {
        slices_.pace();
        if (slices_.stopRequested()) return finish(PumpOutcome::Kind::Stopped);
        const auto n = receiveSome(socket, buf.data(), buf.size());
        out.clear();
        if (n == 0) {
            convert.finish(out);
        } else if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return broken(socket);
            if (const auto end = waitReady(socket.fd(), socket.waitEvents())) return finish(*end);
            continue;
        } else {
            convert.convert(std::string_view(buf.data(), static_cast<std::size_t>(n)), out);
        }
        std::string error;
        if (!writeAll(file, out.data(), out.size(), error)) return finish(PumpOutcome::Kind::LocalError, error);
        localBytes_ += static_cast<std::int64_t>(out.size());
        if (n == 0) return finish(PumpOutcome::Kind::Complete);
        progress_.advance(localBytes_);
    }
}

// Plain read and send: on loopback against vsftpd this measured faster than
// sendfile(2), and MSG_NOSIGNAL keeps a dropped connection from raising SIGPIPE.
PumpOutcome DataPump::sendBinary(Transport& socket, int file) {
    auto& buf = buffer();
    for (;;) {
        slices_.pace();
        if (slices_.stopRequested()) return finish(PumpOutcome::Kind::Stopped);
        const auto n = ::read(file, buf.data(), SendChunk);
        if (n == 0) return finish(PumpOutcome::Kind::Complete);
        if (n < 0) {
            if (errno == EINTR) continue;
            return finish(PumpOutcome::Kind::LocalError, systemError("cannot read the local file"));
        }
        auto sent = sendAll(socket, buf.data(), static_cast<std::size_t>(n));
        if (sent.kind != PumpOutcome::Kind::Complete) return sent;
        localBytes_ += n;
        progress_.advance(localBytes_);
    }
}

PumpOutcome DataPump::sendText(Transport& socket, int file) {
    auto& buf = buffer();
    LfToCrLf convert;
    std::string out;
    out.reserve(2 * SendChunk);
    for (;;) {
        slices_.pace();
        if (slices_.stopRequested()) return finish(PumpOutcome::Kind::Stopped);
        const auto n = ::read(file, buf.data(), SendChunk);
        if (n == 0) return finish(PumpOutcome::Kind::Complete);
        if (n < 0) {
            if (errno == EINTR) continue;
            return finish(PumpOutcome::Kind::LocalError, systemError("cannot read the local file"));
        }
        out.clear();
        convert.convert(std::string_view(buf.data(), static_cast<std::size_t>(n)), out);
        auto sent = sendAll(socket, out.data(), out.size());
        if (sent.kind != PumpOutcome::Kind::Complete) return sent;
        localBytes_ += n;
        progress_.advance(localBytes_);
    }
}

PumpOutcome DataPump::sendAll(Transport& socket, const char* data, std::size_t size) {
    while (size > 0) {
        const auto n = socket.send(data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return broken(socket);
        if (const auto end = waitReady(socket.fd(), socket.waitEvents())) return finish(*end);
    }
    return finish(PumpOutcome::Kind::Complete);
}

}  // namespace quindo::engine
