#pragma once

// Where the program keeps its own files. A build tree, or a copy of one (a portable copy, the
// demo, the tests), keeps them beside the executable and works there, when its directory is the
// user's alone and writable. An installed copy, root's included, and any other copy keep them in
// the user's configuration directory ($XDG_CONFIG_HOME/ftpquindo, by default
// ~/.config/ftpquindo) and work in the home directory: the package's directory holds nothing of
// the user's (root could write there, and a purge would leave the password behind), and a
// directory others control must not receive it.

#include <string>

#include "core/FileControl.h"

namespace quindo {

inline constexpr const char* kKnownServersFileName = "FtpQuindo.known";
// Laid down beside the executable by the install rules alone: it marks an installed copy wherever
// its files were unpacked, which a writable directory cannot tell.
inline constexpr const char* kInstalledMarkerName = "FtpQuindo.installed";

struct FileLocations {
    std::string filesDirectory;    // holds FtpQuindo.ini and FtpQuindo.known
    std::string workingDirectory;  // made current at each display of the login dialog
};

// What the rule needs to know of the process's environment.
struct UserDirectories {
    std::string configHome;  // $XDG_CONFIG_HOME, empty when unset
    std::string home;        // $HOME, else the password database's entry for the user
};

// The rule alone. A relative or empty configHome is ignored, as the XDG base directory rules ask.
FileLocations LocateFiles(const std::string& programDirectory, bool filesBesideProgram, const UserDirectories& user);

// The rule for this process: KeepsFilesBesideProgram decides, the user's directories come from its
// environment.
FileLocations LocateFiles(const std::string& programDirectory);

// True for a copy that is not installed and whose directory this process may write and no one
// else controls.
bool KeepsFilesBesideProgram(const std::string& programDirectory);

// True when the install rules' marker lies in programDirectory.
bool IsInstalledCopy(const std::string& programDirectory);

// True when this process may create and replace files in dir.
bool IsWritableDirectory(const std::string& dir);

UserDirectories CurrentUserDirectories();

// Creates dir and its missing parents, each owner-only (0700); an existing directory is left as it
// is. True when dir is a directory afterwards.
bool MakePrivateDirectory(const std::string& dir);

// Makes the files directory when it is missing (as MakePrivateDirectory) and tells who controls it.
// The program reads and writes its files there only when it is the user's alone: in a shared
// $XDG_CONFIG_HOME, another user may have made ftpquindo/ first, or a link standing for it.
// Missing when it could not be made.
FileControl PrepareFilesDirectory(const std::string& dir);

}  // namespace quindo
