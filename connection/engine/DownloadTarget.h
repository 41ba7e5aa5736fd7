#pragma once

#include <string>

#include "connection/engine/Socket.h"

namespace quindo::engine {

// Where a download is written: a temporary file in the current directory
// that replaces the destination only once the whole file has arrived, so a
// failed or cancelled download leaves an existing file as it was and leaves
// nothing behind. Renaming also spares the cost of truncating a big old file.
class DownloadTarget {
public:
    // Throws FtpFailure(LocalFileError).
    explicit DownloadTarget(std::string finalName);
    ~DownloadTarget();
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    int fd() const { return fd_.get(); }

    // Closes the temporary file and renames it over the destination.
    void commit();

private:
    std::string finalName_;
    std::string tempName_;
    UniqueFd fd_;
    bool committed_ = false;
};

}  // namespace quindo::engine
