#pragma once

// Where the program keeps its own files. A copy whose directory the user can write (a portable
// copy, the demo, the tests) keeps them beside the executable and works there. An installed copy
// cannot write there, so it keeps them in the user's configuration directory
// ($XDG_CONFIG_HOME/ftpquindo, by default ~/.config/ftpquindo) and works in the home directory,
// since the program's directory holds nothing of the user's.

#include <string>

namespace quindo {

inline constexpr const char* kKnownServersFileName = "FtpQuindo.known";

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
FileLocations LocateFiles(const std::string& programDirectory, bool programDirectoryWritable,
                          const UserDirectories& user);

// The rule for this process: the directory judged by the process's own permissions, the user's
// directories from its environment.
FileLocations LocateFiles(const std::string& programDirectory);

// True when this process may create and replace files in dir.
bool IsWritableDirectory(const std::string& dir);

UserDirectories CurrentUserDirectories();

// Creates dir and its missing parents, each owner-only (0700); an existing directory is left as it
// is. True when dir is a directory afterwards.
bool MakePrivateDirectory(const std::string& dir);

}  // namespace quindo
