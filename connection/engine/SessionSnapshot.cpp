/*
 * The directory string is guarded by a mutex because a string cannot be atomic; each reader gets
 * its own copy, taken under the lock.
 */
#include "connection/engine/SessionSnapshot.h"

namespace quindo::engine {

std::string SessionSnapshot::remoteDirectory() const
{
    const std::lock_guard lock(directoryMutex_);
    return remoteDirectory_;
}

void SessionSnapshot::setRemoteDirectory(std::string path)
{
    const std::lock_guard lock(directoryMutex_);
    remoteDirectory_ = std::move(path);
}

}  // namespace quindo::engine
