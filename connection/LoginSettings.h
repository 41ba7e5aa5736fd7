#pragma once

#include <QString>

#include "core/SettingsFile.h"

namespace quindo {

// The settings file of the login dialog. A copy whose directory the user can write keeps it
// there; an installed copy keeps it in the user's configuration directory (core/FileLocations.h).
// Both make the working directory of that rule (the program's directory, or the user's home for
// an installed copy) the process's current directory first and leave it so (the local pane then
// lists it), and each tells of a failure in its own message box; the caller goes on either way.
// A folder of the settings that another user owns or can write is neither read nor written, and
// the message says which folder and why.

// Fills the fields whose lines the file holds; the others keep their values.
void ReadLoginSettings(const QString& programDirectory, LoginFields& fields);
// Replaces the file with the fields; on failure the old file stays as it was.
void SaveLoginSettings(const QString& programDirectory, const LoginFields& fields);

}  // namespace quindo
