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

// Why a folder that another user owns or can write is left alone; empty for a folder of the
// user's alone or one that is not there.
QString Distrust(FileControl control)
{
    switch (control) {
    case FileControl::UserAlone:
    case FileControl::Missing: return {};
    case FileControl::OtherOwner: return LoginTexts::kFolderOfOtherUser;
    case FileControl::OthersCanWrite: return LoginTexts::kFolderOthersCanWrite;
    case FileControl::Unknown: return LoginTexts::kFolderUnknown;
    }
    return {};
}

void ShowFailure(const QString& message, const QString& detail, const std::string& directory, const QString& why)
{
    const QString text = why.isEmpty()
        ? message
        : message + QStringLiteral("\n\n") + detail.arg(QFile::decodeName(directory.c_str()), why);
    platform().ShowMessage(MessageIcon::Critical, text, kErrorTitle);
}

}  // namespace

// Settings that another user could have planted are not read: they could send the password to
// a host of theirs.
void ReadLoginSettings(const QString& programDirectory, LoginFields& fields)
{
    const std::string directory = EnterWorkingDirectory(programDirectory).filesDirectory;
    const QString why = Distrust(ControlOfPath(directory));
    if (!why.isEmpty() || !ReadSettingsFile(directory, fields))
        ShowFailure(LoginTexts::kReadFailed, LoginTexts::kFolderNotRead, directory, why);
}

void SaveLoginSettings(const QString& programDirectory, const LoginFields& fields)
{
    const std::string directory = EnterWorkingDirectory(programDirectory).filesDirectory;
    // The configuration directory of an installed copy appears at the first save.
    const FileControl control = PrepareFilesDirectory(directory);
    const QString why = Distrust(control);
    if (control != FileControl::UserAlone || !SaveSettingsFile(directory, fields))
        ShowFailure(LoginTexts::kSaveFailed, LoginTexts::kFolderNotWritten, directory, why);
}

}  // namespace quindo
