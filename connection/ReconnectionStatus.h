#pragma once

#include <functional>

#include <QString>

class QLabel;

namespace quindo {

inline const QString kReconnecting = QStringLiteral("Reconectando con el servidor FTP. Esperar...");

// The handler for the component's OnFtpReconnecting: while the component logs
// in again after the server closed the session, the status line says so; then
// it shows again what it showed before (the operation's own text).
std::function<void(bool reconnecting)> ShowReconnection(QLabel& status);

}  // namespace quindo
