/*
 * Holds a move-only owner of one descriptor, closed on destruction or reset, and a loop that
 * writes a whole buffer across short writes. A negative value means no descriptor; moving leaves
 * the source empty, and release hands the descriptor over without closing it.
 */
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quindo {

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) { }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) { }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        // reset closes the descriptor held before taking the other's.
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Writes every byte, retrying short writes and interruptions; false with errno set on failure.
inline bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // A write may take fewer bytes than asked; the loop goes on from where it stopped.
        const auto n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace quindo
