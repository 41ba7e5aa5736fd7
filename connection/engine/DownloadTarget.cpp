#include "connection/engine/DownloadTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "connection/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"

namespace quindo::engine {

namespace {

[[noreturn]] void localFailure(const std::string& what) {
    throw FtpFailure(FtpError::LocalFileError, what + ": " + std::strerror(errno));
}

// The mode a new file gets from open(): 0666 less the umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

DownloadTarget::DownloadTarget(std::string finalName) : finalName_(std::move(finalName)) {
    std::string pattern = ".quindo-download-XXXXXX";
    fd_.reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd_) localFailure("cannot create a temporary file in the current directory");
    tempName_ = pattern;
    struct stat existing {};
    const bool replaces = ::stat(finalName_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (::fchmod(fd_.get(), replaces ? (existing.st_mode & 07777) : newFileMode()) != 0) {
        localFailure("cannot set the mode of " + tempName_);
    }
}

DownloadTarget::~DownloadTarget() {
    if (!committed_) {
        fd_.reset();
        ::unlink(tempName_.c_str());
    }
}

// Replacing an existing file: ext4 flushes the new file's data when a rename
// replaces another file (auto_da_alloc), which stalls a 1 GiB download for
// half a second. Exchanging the two names atomically does not, and the final
// name always holds a whole file. The old file is then unlinked while still
// held open, so that freeing its pages and blocks happens at the last close,
// done off the caller's thread.
void DownloadTarget::commit() {
    if (::close(fd_.release()) != 0) localFailure("cannot write " + finalName_);
    UniqueFd previous(::open(finalName_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (previous && (::fstat(previous.get(), &info) != 0 || !S_ISREG(info.st_mode))) previous.reset();
    if (previous && ::renameat2(AT_FDCWD, tempName_.c_str(), AT_FDCWD, finalName_.c_str(), RENAME_EXCHANGE) == 0) {
        committed_ = true;
        ::unlink(tempName_.c_str());
    } else {
        if (::rename(tempName_.c_str(), finalName_.c_str()) != 0) localFailure("cannot replace " + finalName_);
        committed_ = true;
    }
    if (!previous) return;
    try {
        std::thread([fd = previous.get()] { ::close(fd); }).detach();
        previous.release();
    } catch (const std::system_error&) {
        // No thread to spare: the old file is released here, at the old cost.
    }
}

}  // namespace quindo::engine
