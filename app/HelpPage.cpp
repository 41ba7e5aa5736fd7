/*
 * Finds the help page. The installed location is tried first, and the path beside the program is
 * returned otherwise, without checking that this file exists.
 */
#include "app/HelpPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/MainTexts.h"

namespace quindo {

QString HelpPagePath(const QString& programDirectory, const QString& installedFromProgram)
{
    // cleanPath folds the ".." parts. For example, "/usr/bin" with "../share/ftpquindo" gives
    // "/usr/share/ftpquindo/" followed by the help file name.
    const QString installed = QDir::cleanPath(programDirectory + QLatin1Char('/') + installedFromProgram
                                              + QLatin1Char('/') + MainTexts::kHelpFile);
    if (QFileInfo(installed).isFile())
        return installed;
    // This fallback is not checked or cleaned. Callers get it even when no file is there.
    return programDirectory + QLatin1Char('/') + MainTexts::kHelpFile;
}

QString HelpPagePath()
{
    // The relative path comes from the QUINDO_HELP_FROM_PROGRAM macro, which is fixed when the
    // program is built.
    return HelpPagePath(QCoreApplication::applicationDirPath(), QStringLiteral(QUINDO_HELP_FROM_PROGRAM));
}

}  // namespace quindo
