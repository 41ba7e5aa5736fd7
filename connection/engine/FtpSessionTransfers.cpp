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
    transfer(data, progress, [&] {
        setType(binary ? 'I' : 'A');
        listed_.forget(remoteName);
        data_.start(data, "STOR", remoteName);

        progress.expect(info.st_size);
        DataPump pump(waiter_, settings_.dataIdleTimeout, progress);
        const auto outcome =
            binary ? pump.sendBinary(data, file.get(), info.st_size) : pump.sendText(data, file.get(), info.st_size);
        recovery_.sentData = outcome.localBytes > 0;
        data_.finish(data, outcome);
        progress.complete();
    });
}

}  // namespace quindo::engine
