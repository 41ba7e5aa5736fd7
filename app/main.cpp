#include "ui/DisplayCheck.h"
#include "ui/Look.h"
#include "app/Main.h"
#include "connection/engine/FtpClient.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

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
    // The engine waits on its sockets in slices; window events run between them.
    ftp->setEventHook([] { QCoreApplication::processEvents(); });
    quindo::Main window(std::move(ftp));
    window.show();
    return QApplication::exec();
}
