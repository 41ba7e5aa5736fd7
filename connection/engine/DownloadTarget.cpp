#include "connection/engine/DownloadTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"

namespace quindo::engine {

namespace {

[[noreturn]] void localFailure(const std::string& what)
{
    throw FtpFailure(FtpError::LocalFileError, what + ": " + std::strerror(errno));
}

// The mode a new file gets from open(): 0666 less the umask.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A fresh name in the directory, created exclusively, as mkostemp does in the current one.
UniqueFd createTemporary(int dir, std::string& name)
{
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".quindo-download-";
        for (int i = 0; i < 6; ++i)
            name += digits[random() % (sizeof(digits) - 1)];
        UniqueFd fd(::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd || errno != EEXIST)
            return fd;
    }
    return UniqueFd();
}

// The rename that ends a download needs only a writable directory, so the
// destination itself is checked first, as cp does: a file the user may not
// write (read-only, someone else's) or a directory is never replaced. A link
// is not followed: it is replaced by a regular file and its target is left alone.
// Returns the mode for the new file: the old file's permission bits, never
// set-user-ID, set-group-ID or sticky ones.
mode_t checkDestination(int dir, const std::string& name)
{
    struct stat existing { };
    if (::fstatat(dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return newFileMode();
        localFailure("cannot check " + name);
    }
    if (S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        localFailure("cannot replace " + name);
    }
    if (!S_ISREG(existing.st_mode))
        return newFileMode();
    if (::faccessat(dir, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        localFailure("cannot replace " + name);
    }
    return existing.st_mode & 0777;
}

}  // namespace

DownloadTarget::DownloadTarget(UniqueFd dir, std::string finalName)
    : finalName_(std::move(finalName)), dir_(std::move(dir))
{
    if (!dir_)
        localFailure("cannot open the current directory");
    const mode_t mode = checkDestination(dir_.get(), finalName_);
    fd_ = createTemporary(dir_.get(), tempName_);
    if (!fd_)
        localFailure("cannot create a temporary file in the current directory");
    if (::fchmod(fd_.get(), mode) != 0)
        localFailure("cannot set the mode of " + tempName_);
}

DownloadTarget::~DownloadTarget()
{
    if (!committed_)
        abandon();
}

std::int64_t DownloadTarget::size() const
{
    struct stat info { };
    if (::fstat(fd_.get(), &info) != 0)
        localFailure("cannot check " + tempName_);
    return info.st_size;
}

void DownloadTarget::keepFirst(std::int64_t bytes)
{
    if (::ftruncate(fd_.get(), bytes) != 0 || ::lseek(fd_.get(), bytes, SEEK_SET) != bytes)
        localFailure("cannot prepare " + tempName_);
}

void DownloadTarget::abandon()
{
    if (committed_ || abandoned_)
        return;
    abandoned_ = true;
    fd_.reset();
    ::unlinkat(dir_.get(), tempName_.c_str(), 0);
}

// Replacing an existing file: ext4 flushes the new file's data when a rename
// replaces another file (auto_da_alloc), which stalls a 1 GiB download for
// half a second. Exchanging the two names atomically does not, and the final
// name always holds a whole file. The old file is then unlinked while still
// held open, so that freeing its pages and blocks happens at the last close,
// done off the caller's thread.
void DownloadTarget::commit()
{
    if (abandoned_) {
        errno = ECANCELED;
        localFailure("the download of " + finalName_ + " was abandoned");
    }
    if (::close(fd_.release()) != 0)
        localFailure("cannot write " + finalName_);
    const int dir = dir_.get();
    UniqueFd previous(::openat(dir, finalName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info { };
    if (previous && (::fstat(previous.get(), &info) != 0 || !S_ISREG(info.st_mode)))
        previous.reset();
    if (previous && ::renameat2(dir, tempName_.c_str(), dir, finalName_.c_str(), RENAME_EXCHANGE) == 0) {
        committed_ = true;
        ::unlinkat(dir, tempName_.c_str(), 0);
    } else {
        if (::renameat(dir, tempName_.c_str(), dir, finalName_.c_str()) != 0)
            localFailure("cannot replace " + finalName_);
        committed_ = true;
    }
    if (!previous)
        return;
    try {
        std::thread([fd = previous.get()] { ::close(fd); }).detach();
        previous.release();
    } catch (const std::system_error&) {
        // No thread to spare: the old file is released here, at the old cost.
    }
}

}  // namespace quindo::engine
