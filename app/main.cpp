#include "app/Main.h"
#include "connection/SecurityPrompts.h"
#include "connection/engine/FtpClient.h"
#include "ui/DisplayCheck.h"
#include "ui/Look.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMetaObject>
#include <QTranslator>

#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    if (const std::string missing = quindo::MissingDisplayMessage(); !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("FTP Quindo"));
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
    ftp->setKnownServersFile(
        (QCoreApplication::applicationDirPath() + QStringLiteral("/FtpQuindo.known")).toStdString());
    quindo::InstallSecurityPrompts(*ftp);
    quindo::Main window(std::move(ftp));
    window.show();
    return QApplication::exec();
}
