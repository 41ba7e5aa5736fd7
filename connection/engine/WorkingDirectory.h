#pragma once

#include <memory>

#include "connection/engine/Socket.h"

namespace quindo::engine {

// The process's current directory as it was when a transfer was asked for,
// opened on the calling thread and handed to the worker: the drive selector
// stays usable during a transfer, and a name taken relative to a directory
// changed meanwhile would put the file somewhere the user did not ask.
class WorkingDirectory {
public:
    static WorkingDirectory current();

    // Throws FtpFailure(LocalFileError) when the directory could not be opened.
    UniqueFd take() const;

private:
    std::shared_ptr<UniqueFd> fd_;
    int error_ = 0;
};

}  // namespace quindo::engine
