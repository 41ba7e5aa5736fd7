/*
 * Opens the current directory once on the calling thread and keeps errno for a later report;
 * take() hands out duplicates.
 */
#include "connection/engine/WorkingDirectory.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"

namespace quindo::engine {

WorkingDirectory WorkingDirectory::current()
{
    WorkingDirectory dir;
    dir.fd_ = std::make_shared<UniqueFd>(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Read even on success; take() uses it only when the open failed.
    dir.error_ = errno;
    return dir;
}

UniqueFd WorkingDirectory::take() const
{
    if (!*fd_) {
        throw FtpFailure(FtpError::LocalFileError,
                         std::string("cannot open the current directory: ") + std::strerror(error_));
    }
    // Each caller owns its own copy; copies of WorkingDirectory share fd_.
    return UniqueFd(::fcntl(fd_->get(), F_DUPFD_CLOEXEC, 0));
}

}  // namespace quindo::engine
