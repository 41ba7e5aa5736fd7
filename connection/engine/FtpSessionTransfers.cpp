/*
 * Uploads one local file to the server: both names are checked, the file is opened and read
 * sequentially, and an Upload job runs over the session's shared connections inside transfer(),
 * after the transfer type is set for text or binary. On failure the job is abandoned before the
 * failure rethrows.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/DataPump.h"
#include "connection/engine/FtpSession.h"
#include "connection/engine/ProgressReporter.h"
#include "connection/engine/UploadSource.h"

namespace quindo::engine {

void FtpSession::upload(const WorkingDirectory& localDir, const std::string& localName, const std::string& remoteName,
                        bool binary, const ProgressReporter::Sink& sink)
{
    beginOperation();
    requireName(remoteName, "remote file name");
    if (localName.empty() || localName.find('\0') != std::string::npos) {
        throw FtpFailure(FtpError::InvalidArgument, "no valid local file name given");
    }
    struct stat info { };
    const UniqueFd file = openUploadSource(localDir.take().get(), localName, info);
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Transport data;
    ProgressReporter progress(sink);
    Upload job({control_, data_, traits_, listed_, waiter_, settings_, leftBehind_, snapshot_.remoteDirectory()},
               remoteName, binary, recovery_.partialUpload);
    try {
        transfer(data, progress, [&] {
            setType(binary ? 'I' : 'A');
            job.run(data, file.get(), info.st_size, progress);
        });
    } catch (const FtpFailure& failure) {
        // healing() rethrows rather than logging in again and rerunning the upload once sentData
        // is true, so bytes already written in place on the server are not sent a second time.
        recovery_.sentData = job.sentInPlace();
        job.abandon(failure);
        throw;
    }
}

}  // namespace quindo::engine
