#pragma once

#include <sys/stat.h>

#include <string>

#include "connection/engine/Socket.h"

namespace quindo::engine {

// Opens the local file an upload reads. Only a regular file is sent: it is
// opened without blocking, so that a FIFO with no writer or a device cannot
// freeze the caller, and anything else fails at once. Fills info with the
// file's status. Throws FtpFailure(LocalFileError).
UniqueFd openUploadSource(int dir, const std::string& name, struct stat& info);

}  // namespace quindo::engine
