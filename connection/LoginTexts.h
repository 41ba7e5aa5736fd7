#pragma once

#include <QString>

// Every text the login dialog shows, in one place.
namespace quindo::LoginTexts {

inline const QString kCaptionSuffix = QStringLiteral(" - Conexión");
inline const QString kConnecting = QStringLiteral("Iniciando Conexión con el Servidor FTP...");

inline const QString kNoHost = QStringLiteral("Debe Indicarse Nombre del servidor FTP");
inline const QString kNoUser = QStringLiteral("Debe Indicarse Nombre de Usuario");
inline const QString kNoPassword = QStringLiteral("Debe Indicarse Contraseña");
inline const QString kNoPort = QStringLiteral("Debe Indicarse Puerto (Normalmente es 21)");

inline const QString kBadHost = QStringLiteral("Ha especificado incorrectamente el nombre del servidor FTP");
inline const QString kRefused = QStringLiteral("El servidor no acepta la conexión. Reintentelo más tarde");
inline const QString kTimedOut = QStringLiteral("Tiempo de espera excedido. No puede establecerse conexión");
inline const QString kBadLogin = QStringLiteral("No puede conectarse, verifique su Nombre de Usuario y su Contraseña");
inline const QString kNoConnection = QStringLiteral("No ha podido establecerse conexión con el servidor");

inline const QString kReadFailed = QStringLiteral("Se ha producido un error inesperado al abrira inicialización");
inline const QString kSaveFailed = QStringLiteral("Se ha producido un error inesperado al guardar inicialización");
// Added below the reading or the saving message when the folder of the settings is not the user's
// alone (it would receive the password): %1 the folder, %2 one of the reasons after these.
inline const QString kFolderNotRead = QStringLiteral("No se ha leído nada de la carpeta %1: %2.");
inline const QString kFolderNotWritten = QStringLiteral("No se ha guardado nada en la carpeta %1: %2.");
inline const QString kFolderOfOtherUser = QStringLiteral("pertenece a otro usuario");
inline const QString kFolderOthersCanWrite = QStringLiteral("otros usuarios pueden escribir en ella");
inline const QString kFolderUnknown = QStringLiteral("no se ha podido comprobar quién puede escribir en ella");

// What screen readers call the "?" button and the status line.
inline const QString kHelpName = QStringLiteral("Ayuda");
inline const QString kStatusName = QStringLiteral("Estado de la conexión");

inline const QString kAnonymousUser = QStringLiteral("anonymous");
// Anonymous servers ask for an e-mail address as the password; any well-formed one will do.
inline const QString kAnonymousPassword = QStringLiteral("ftpquindo@localhost");

}  // namespace quindo::LoginTexts
