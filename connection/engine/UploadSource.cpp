/*
 * Opens an upload's local file relative to a directory descriptor and fills its status. It refuses
 * anything but a regular file, then clears O_NONBLOCK so later reads block as usual. Each failure
 * throws LocalFileError with the errno text.
 */
#include "connection/engine/UploadSource.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"

namespace quindo::engine {

UniqueFd openUploadSource(int dir, const std::string& name, struct stat& info)
{
    UniqueFd file(::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &info) != 0) {
        throw FtpFailure(FtpError::LocalFileError, "cannot read the local file " + name + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw FtpFailure(FtpError::LocalFileError, "cannot send the local file " + name + ": not a regular file");
    }
    // O_NONBLOCK served only the open, so that it cannot hang; the pump then reads a plain
    // blocking descriptor.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw FtpFailure(FtpError::LocalFileError, "cannot read the local file " + name + ": " + std::strerror(errno));
    }
    return file;
}

}  // namespace quindo::engine
