#pragma once

#include <QString>

// The program's own Spanish texts for encrypted sessions (explicit TLS).
namespace quindo::SecurityTexts {

inline const QString kCertificateTitle = QStringLiteral("FTP Quindo - Certificado");
inline const QString kCertificateUntrusted = QStringLiteral("El certificado del servidor %1 no es de confianza: %2.");
inline const QString kCertificateChanged =
    QStringLiteral("¡Atención! El certificado del servidor %1 ha cambiado desde que lo aceptó: %2.");
inline const QString kCertificateDetails =
    QStringLiteral("Huella SHA-256:\n%1\n\nTitular: %2\nEmitido por: %3\nVálido desde el %4\nhasta el %5");
inline const QString kCertificateQuestion =
    QStringLiteral("¿ Seguro que quieres confiar en este certificado para este servidor ?");
// A date of the certificate, in the user's local time: "13 de diciembre de 2026 a las 19:00".
inline const QString kCertificateDateFormat = QStringLiteral("d 'de' MMMM 'de' yyyy 'a las' HH:mm");

inline const QString kProblemSelfSigned = QStringLiteral("es un certificado autofirmado");
inline const QString kProblemOtherName = QStringLiteral("está emitido para otro nombre");
inline const QString kProblemExpired = QStringLiteral("está caducado o aún no es válido");
inline const QString kProblemUnknown = QStringLiteral("no se ha podido verificar");

// Said beside another problem too: a self-signed certificate shown under another name, say.
inline const QString kProblemSelfSignedWhy = QStringLiteral(" (no lo firma nadie en quien confíe el sistema)");
inline const QString kProblemAnd = QStringLiteral(" y ");

inline const QString kDowngradeTitle = QStringLiteral("FTP Quindo - Sin cifrado");
inline const QString kDowngradeQuestion =
    QStringLiteral("El servidor ya no ofrece cifrado: con %1 se usó antes una conexión cifrada (TLS), y ahora la "
                   "contraseña y los archivos viajarían sin cifrar.\n\n¿ Seguro que quieres continuar sin cifrado ?");

inline const QString kBrokenTlsQuestion =
    QStringLiteral("El servidor %1 acepta el cifrado (TLS) pero no ha podido establecerlo, y la contraseña y los "
                   "archivos viajarían sin cifrar.\n\n¿ Seguro que quieres continuar sin cifrado ?");

inline const QString kKnownServersDamaged = QStringLiteral(
    "El archivo de servidores conocidos está dañado o no se puede escribir; se ha ignorado la parte dañada.");
// A file of known servers that another user could have written: what it says of certificates is
// ignored, what it says of TLS still holds. %1 is the file, %2 one of the reasons below.
inline const QString kKnownServersNotTrusted = QStringLiteral(
    "No se confía en el archivo de servidores conocidos (%1): %2. Se preguntará por cada certificado que el "
    "sistema no reconozca y las respuestas no se guardarán; los servidores con los que ya se usó cifrado "
    "lo siguen exigiendo.");
inline const QString kFileOfOtherUser = QStringLiteral("pertenece a otro usuario");
inline const QString kFileOthersCanWrite = QStringLiteral("otros usuarios pueden modificarlo");
inline const QString kFileUnknown = QStringLiteral("no se ha podido comprobar quién puede modificarlo");
inline const QString kFolderOfOtherUser = QStringLiteral("su carpeta pertenece a otro usuario");
inline const QString kFolderOthersCanWrite = QStringLiteral("otros usuarios pueden modificar su carpeta");
inline const QString kFolderUnknown = QStringLiteral("no se ha podido comprobar quién puede modificar su carpeta");

inline const QString kHandshakeFailed =
    QStringLiteral("No se ha podido establecer la conexión cifrada (TLS) con el servidor.");
inline const QString kCertificateRefused =
    QStringLiteral("No se ha aceptado el certificado del servidor. No se ha enviado nada más.");
inline const QString kDowngradeRefused =
    QStringLiteral("El servidor ya no ofrece cifrado y no se ha aceptado continuar sin él.");
inline const QString kTlsTimedOut =
    QStringLiteral("El servidor ha dejado de responder mientras se establecía la conexión cifrada (TLS).");

}  // namespace quindo::SecurityTexts
