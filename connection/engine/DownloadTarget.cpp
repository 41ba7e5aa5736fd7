#include "connection/engine/DownloadTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

void DownloadTarget::commit() {
    if (::close(fd_.release()) != 0) localFailure("cannot write " + finalName_);
    if (::rename(tempName_.c_str(), finalName_.c_str()) != 0) localFailure("cannot replace " + finalName_);
    committed_ = true;
}

}  // namespace quindo::engine
