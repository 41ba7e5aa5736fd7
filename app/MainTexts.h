/*
 * The Spanish texts that the main window shows or gives to screen readers, held as shared
 * constants so that each control and message takes its wording from one place.
 */
#pragma once

#include <QString>

namespace quindo::MainTexts {

inline const QString kCaptionStarting = QStringLiteral("FTP Quindo - Iniciando Conexión");
inline const QString kExitTitle = QStringLiteral("FTP Quindo - Fin de sesión");
// The exit question has two forms: one that also asks about disconnecting, for when a session is
// open, and one for when none is.
inline const QString kExitConnected = QStringLiteral("¿ Seguro que quieres desconectarte y salir del programa ?");
inline const QString kExitIdle = QStringLiteral("¿ Seguro que quieres salir del programa ?");
// The viewer command and the help page it opens; the %1 placeholder in kHelpNotOpened holds the
// page's location when opening it fails.
inline const QString kHelpViewer = QStringLiteral("xdg-open");
inline const QString kHelpFile = QStringLiteral("FtpQuindo.html");
inline const QString kHelpNotOpened =
    QStringLiteral("No se ha podido abrir la ayuda en un navegador web.\n\nPuedes abrirla tú mismo; está en:\n%1");

// What screen readers call the controls whose look says it without words.
inline const QString kNameDownload = QStringLiteral("Descargar los archivos seleccionados");
inline const QString kNameUpload = QStringLiteral("Enviar los archivos seleccionados");
inline const QString kNameDeleteLocal = QStringLiteral("Borrar los archivos seleccionados de Tu Ordenador");
inline const QString kNameDeleteRemote = QStringLiteral("Borrar los archivos seleccionados del Servidor de FTP");
inline const QString kNameCancel = QStringLiteral("Cancelar la transferencia");
// changeEvent swaps Image5's screen-reader name between kNameConnect and kNameDisconnect, so while
// connected the picture reads as the action that would disconnect.
inline const QString kNameConnect = QStringLiteral("Conectar");
inline const QString kNameDisconnect = QStringLiteral("Desconectar");
inline const QString kNameInfo = QStringLiteral("Información");
inline const QString kNameHelp = QStringLiteral("Ayuda");
inline const QString kNameExit = QStringLiteral("Salir");
inline const QString kNameBanner = QStringLiteral("FTP Quindo, versión");
inline const QString kNameDragPicture = QStringLiteral("Mano con una página");
inline const QString kNameDropPicture = QStringLiteral("Mano soltando una página");
inline const QString kNameDrive = QStringLiteral("Unidad");
// The four directory-button names are joined with kLocalPlace or kRemotePlace, so
// kNameMakeDirectory + kRemotePlace reads "Crear directorio en el Servidor de FTP".
inline const QString kNameParent = QStringLiteral("Directorio anterior");
inline const QString kNameRemoveDirectory = QStringLiteral("Borrar directorio");
inline const QString kNameMakeDirectory = QStringLiteral("Crear directorio");
inline const QString kNameChangeDirectory = QStringLiteral("CD, cambiar de directorio");
// The suffixes say whose list or path label it is, and the places below say where a button acts.
// Each starts with a space because it is appended directly to a name.
inline const QString kLocalSuffix = QStringLiteral(" de Tu Ordenador");
inline const QString kRemoteSuffix = QStringLiteral(" del Servidor de FTP");
inline const QString kLocalPlace = QStringLiteral(" en Tu Ordenador");
inline const QString kRemotePlace = QStringLiteral(" en el Servidor de FTP");
inline const QString kNameDirectories = QStringLiteral("Directorios/Carpetas");
inline const QString kNameFiles = QStringLiteral("Archivos");
inline const QString kNameDirectory = QStringLiteral("Directorio");
inline const QString kNameStatus = QStringLiteral("Estado");
inline const QString kNameProgress = QStringLiteral("Progreso de la transferencia");

}  // namespace quindo::MainTexts
