#include "connection/LoginSettings.h"

#include <QDir>
#include <QFile>

#include "connection/LoginTexts.h"
#include "core/FileLocations.h"
#include "ui/Platform.h"

namespace quindo {

namespace {

// The file is opened by its full path, so that it is the program's own even
// when the directory could not be made current.
FileLocations EnterWorkingDirectory(const QString& programDirectory)
{
    FileLocations locations = LocateFiles(QFile::encodeName(QDir(programDirectory).absolutePath()).toStdString());
    QDir::setCurrent(QFile::decodeName(locations.workingDirectory.c_str()));
    return locations;
}

}  // namespace

void ReadLoginSettings(const QString& programDirectory, LoginFields& fields)
{
    if (!ReadSettingsFile(EnterWorkingDirectory(programDirectory).filesDirectory, fields))
        platform().ShowMessage(MessageIcon::Critical, LoginTexts::kReadFailed, kErrorTitle);
}

void SaveLoginSettings(const QString& programDirectory, const LoginFields& fields)
{
    const std::string directory = EnterWorkingDirectory(programDirectory).filesDirectory;
    // The configuration directory of an installed copy appears at the first save.
    if (!MakePrivateDirectory(directory) || !SaveSettingsFile(directory, fields))
        platform().ShowMessage(MessageIcon::Critical, LoginTexts::kSaveFailed, kErrorTitle);
}

}  // namespace quindo
