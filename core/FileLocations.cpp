/*
 * Decides where the program keeps its own files and where it works, and creates that files
 * directory. The one-argument LocateFiles gathers the facts: whether the install marker lies
 * beside the executable, whether effective ids may write that directory and no one else controls
 * it, and the user's XDG and home directories. It hands them to the pure overload, which applies
 * the rule. PrepareFilesDirectory then makes the chosen directory owner-only and reports who
 * controls it.
 */
#include "core/FileLocations.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quindo {

namespace {

constexpr const char* kOwnDirectory = "ftpquindo";

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string JoinPath(const std::string& dir, const std::string& name)
{
    // An empty dir yields "/name"; "/a/" and "/a" both join to "/a/name".
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + '/' + name;
}

bool IsDirectory(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

FileLocations LocateFiles(const std::string& programDirectory, bool filesBesideProgram, const UserDirectories& user)
{
    if (filesBesideProgram)
        return {programDirectory, programDirectory};
    // A relative value such as "cfg" falls back to home/.config.
    const bool usableConfigHome = !user.configHome.empty() && user.configHome.front() == '/';
    const std::string configHome = usableConfigHome ? user.configHome : JoinPath(user.home, ".config");
    return {JoinPath(configHome, kOwnDirectory), user.home};
}

FileLocations LocateFiles(const std::string& programDirectory)
{
    return LocateFiles(programDirectory, KeepsFilesBesideProgram(programDirectory), CurrentUserDirectories());
}

bool KeepsFilesBesideProgram(const std::string& programDirectory)
{
    return !IsInstalledCopy(programDirectory) && IsWritableDirectory(programDirectory)
        && ControlOfPath(programDirectory) == FileControl::UserAlone;
}

bool IsInstalledCopy(const std::string& programDirectory)
{
    // A marker that cannot be looked for counts as there: the user's configuration directory is
    // the safe side.
    struct stat info { };
    // lstat, so a link named like the marker also counts as one; errno is read only when lstat
    // failed.
    return ::lstat(JoinPath(programDirectory, kInstalledMarkerName).c_str(), &info) == 0 || errno != ENOENT;
}

bool IsWritableDirectory(const std::string& dir)
{
    // The effective ids decide, as they do when the file is created.
    return IsDirectory(dir) && ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

UserDirectories CurrentUserDirectories()
{
    UserDirectories user{Environment("XDG_CONFIG_HOME"), Environment("HOME")};
    if (user.home.empty()) {
        // The password entry is that of the effective uid, matching the ids used for access
        // checks.
        if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir)
            user.home = entry->pw_dir;
    }
    return user;
}

bool MakePrivateDirectory(const std::string& dir)
{
    if (dir.empty() || IsDirectory(dir))
        return !dir.empty();
    // Searching from size-2 skips a trailing slash: "/a/b/" finds the slash before "b", giving
    // parent "/a"; slash > 0 stops the recursion at the root.
    const std::size_t slash = dir.find_last_of('/', dir.size() - 2);
    if (slash != std::string::npos && slash > 0 && !MakePrivateDirectory(dir.substr(0, slash)))
        return false;
    // EEXIST still succeeds when the path is a directory, as when another process made it after
    // the check above.
    return ::mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && IsDirectory(dir));
}

FileControl PrepareFilesDirectory(const std::string& dir)
{
    MakePrivateDirectory(dir);
    return ControlOfPath(dir);
}

}  // namespace quindo
