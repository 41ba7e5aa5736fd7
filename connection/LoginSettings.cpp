#include "connection/LoginSettings.h"

#include "connection/LoginTexts.h"
#include "ui/Platform.h"

#include <QDir>
#include <QFile>

namespace quindo {

namespace {

// The file is opened by its full path, so that it is the program's own even
// when the directory could not be made current.
std::string EnterDirectory(const QString& programDirectory)
{
    QDir::setCurrent(programDirectory);
    return QFile::encodeName(QDir(programDirectory).absolutePath()).toStdString();
}

}  // namespace

void ReadLoginSettings(const QString& programDirectory, LoginFields& fields)
{
    if (!ReadSettingsFile(EnterDirectory(programDirectory), fields))
        platform().ShowMessage(MessageIcon::Critical, LoginTexts::kReadFailed, kErrorTitle);
}

void SaveLoginSettings(const QString& programDirectory, const LoginFields& fields)
{
    if (!SaveSettingsFile(EnterDirectory(programDirectory), fields))
        platform().ShowMessage(MessageIcon::Critical, LoginTexts::kSaveFailed, kErrorTitle);
}

}  // namespace quindo
