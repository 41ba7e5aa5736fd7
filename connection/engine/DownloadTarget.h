#pragma once

#include <cstdint>
#include <string>

#include "connection/engine/Socket.h"

namespace quindo::engine {

// Where a download is written: a temporary file in the current directory
// that replaces the destination only once the whole file has arrived, so a
// failed or cancelled download leaves an existing file as it was and leaves
// nothing behind. Renaming also spares the cost of truncating a big old file.
// The directory is held from the start: the user may change the current
// directory (the drive selector stays usable) while the file travels.
class DownloadTarget {
public:
    // Throws FtpFailure(LocalFileError), before anything is written, when the
    // destination is a directory or an existing file the user may not write.
    // dir is the directory the download was asked in, opened by the caller.
    DownloadTarget(UniqueFd dir, std::string finalName);
    ~DownloadTarget();
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    int fd() const { return fd_.get(); }
    // The bytes written so far (the temporary file's size).
    std::int64_t size() const;
    // Keeps the first `bytes` and writes on from there: a download resumed
    // after a break, or started over (0).
    void keepFirst(std::int64_t bytes);

    // Closes the temporary file and renames it over the destination.
    void commit();
    // Removes the temporary file now, for a download that will not be
    // finished (the program is ending); a later commit() fails.
    void abandon();

private:
    std::string finalName_;
    std::string tempName_;
    UniqueFd dir_;
    UniqueFd fd_;
    bool committed_ = false;
    bool abandoned_ = false;
};

}  // namespace quindo::engine
