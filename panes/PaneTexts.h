/*
 * Fixed Spanish texts for the two file panes: errors and confirmation questions for the local
 * computer, then the same for the FTP server, then a failed-listing line and the reasons that can
 * fill it. They are read-only inline constants, so each one is shared by every file that includes
 * this header.
 */
#pragma once

#include <QString>

// The messages and questions of the two file panes.
namespace quindo::PaneTexts {

inline const QString kListingLocal = QStringLiteral("Obteniendo Lista de Ficheros de tu ordenador. Esperar...");
inline const QString kDriveNotReady = QStringLiteral("La unidad especificada no esta lista");
inline const QString kCannotEnter = QStringLiteral("Es imposible situarse en el directorio especificado");
inline const QString kCannotCreateLocal = QStringLiteral("No puede crearse directorio local");
inline const QString kCannotRemoveLocal = QStringLiteral("No puede borrarse directorio local");
inline const QString kCannotDeleteLocal = QStringLiteral("No puede borrarse este archivo de tu ordenador");
// The question is split in two: this piece opens it and kAskRemoveLocalDirEnd closes it, with the
// directory's name placed between them.
inline const QString kAskRemoveLocalDir = QStringLiteral("¿ Seguro que quieres borrar directorio ");
inline const QString kAskRemoveLocalDirEnd = QStringLiteral(" de tu ordenador ?");
// This question has no closing piece of its own; the shared kQuestionEnd supplies the " ?".
inline const QString kAskDeleteLocalFile = QStringLiteral("¿ Seguro que quieres borrar fichero local: ");

inline const QString kCannotChangeRemote = QStringLiteral("Es imposible cambiar de directorio");
inline const QString kCannotCreateRemote = QStringLiteral("No puede crearse directorio en servidor FTP");
inline const QString kCannotRemoveRemote = QStringLiteral("No puede borrarse directorio en servidor FTP");
inline const QString kCannotDeleteRemote = QStringLiteral("No puede Borrarse este arhivo del servidor");
// This opening ends with a colon, unlike the local one, so the name follows it directly and
// kAskRemoveRemoteDirEnd closes the question.
inline const QString kAskRemoveRemoteDir = QStringLiteral("¿ Seguro que quieres borrar directorio: ");
inline const QString kAskRemoveRemoteDirEnd = QStringLiteral(" del servidor ?");
inline const QString kAskDeleteRemoteFile = QStringLiteral("¿ Seguro que quieres borrar fichero remoto: ");
// This closes any question whose opening has no end text of its own.
inline const QString kQuestionEnd = QStringLiteral(" ?");

// Left on the status line after a listing of the server's folder that failed,
// so that it is not taken for an empty folder: the text, then why.
inline const QString kListingFailed = QStringLiteral("No se ha podido leer la carpeta del servidor: %1");
// Each kWhy text fills the %1 of kListingFailed, for example kListingFailed.arg(kWhyTimedOut).
inline const QString kWhyDataConnection = QStringLiteral("falló la conexión de datos");
inline const QString kWhyDataEncryption = QStringLiteral("falló el cifrado (TLS) de la conexión de datos");
inline const QString kWhyRefused = QStringLiteral("el servidor rechazó la petición");
inline const QString kWhyTimedOut = QStringLiteral("el servidor dejó de responder");
inline const QString kWhyClosed = QStringLiteral("se cerró la conexión con el servidor");
inline const QString kWhyBadReply = QStringLiteral("el servidor dio una respuesta no válida");
inline const QString kWhyTooLong = QStringLiteral("la lista es demasiado larga y solo se muestra una parte");
// This text carries its own %1, so it is filled first, and its result then fills kListingFailed's
// %1.
inline const QString kWhyOther = QStringLiteral("error %1");

}  // namespace quindo::PaneTexts
