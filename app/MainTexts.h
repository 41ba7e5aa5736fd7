#pragma once

#include <QString>

namespace quindo::MainTexts {

inline const QString kCaptionStarting = QStringLiteral("FTP Quindo - Iniciando Conexión");
inline const QString kExitTitle = QStringLiteral("FTP Quindo - Fin de sesión");
inline const QString kExitConnected = QStringLiteral("¿ Seguro que quieres desconectarte y salir del programa ?");
inline const QString kExitIdle = QStringLiteral("¿ Seguro que quieres salir del programa ?");
inline const QString kHelpViewer = QStringLiteral("xdg-open");
inline const QString kHelpFile = QStringLiteral("FtpQuindo.html");

}  // namespace quindo::MainTexts
