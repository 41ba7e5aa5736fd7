#include "app/Main.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QTranslator>

#include "app/CommandLine.h"
#include "connection/SecurityPrompts.h"
#include "connection/engine/FtpClient.h"
#include "connection/engine/Trace.h"
#include "core/FileLocations.h"
#include "ui/DisplayCheck.h"
#include "ui/Look.h"

int main(int argc, char** argv)
{
    if (const std::optional<int> status = quindo::AnswerCommandLine(argc, argv))
        return *status;
    // The dialogue with the server, for a user to send when a server misbehaves.
    if (const char* tracePath = std::getenv("FTPQUINDO_TRACE"); tracePath && *tracePath) {
        if (!quindo::engine::trace::start(tracePath))
            std::fprintf(stderr, "FTPQUINDO_TRACE: cannot write %s\n", tracePath);
    }
    if (const std::string missing = quindo::MissingDisplayMessage(); !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 2;
    }
    // The toolkit sees no argument, so that none changes what the program does.
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    QApplication::setApplicationName(QStringLiteral("FTP Quindo"));
    // Ties the windows to the installed desktop entry, for its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUINDO_APP_ID));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Qt's own Spanish texts, so that standard buttons read "Sí", "No" and "Aceptar".
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    quindo::ApplyApplicationLook();

    auto ftp = std::make_unique<quindo::engine::FtpClient>();
    // The engine works on its own thread; a call's caller runs window events
    // while it waits, and progress also comes through the event loop, so that
    // it keeps arriving while a modal window runs its own loop.
    ftp->setEventHook([] { QCoreApplication::processEvents(); });
    ftp->setEventPoster(
        [](std::function<void()> event) { QMetaObject::invokeMethod(qApp, std::move(event), Qt::QueuedConnection); });
    // Servers reached with TLS and the certificates the user accepted, beside the settings file.
    const quindo::FileLocations locations =
        quindo::LocateFiles(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
    ftp->setKnownServersFile(locations.filesDirectory + '/' + quindo::kKnownServersFileName);
    quindo::InstallSecurityPrompts(*ftp);
    quindo::Main window(std::move(ftp));
    window.show();
    return QApplication::exec();
}
