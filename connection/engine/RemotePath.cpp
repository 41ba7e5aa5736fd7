/*
 * Works out the remote working directory after CWD or CDUP from the directory before alone. The
 * old path must be absolute, with no empty, "." or ".." component and no backslash. Then ".."
 * strips the last component, and a plain name listed as a directory is appended.
 */
#include "connection/engine/RemotePath.h"

namespace quindo::engine {

namespace {

// "/" or "/a/b": absolute, no empty, "." or ".." component, no trailing '/', no backslash.
bool isPlainAbsolute(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    if (path == "/")
        return true;
    if (path.back() == '/' || path.find('\\') != std::string::npos || path.find("//") != std::string::npos)
        return false;
    return path.find("/./") == std::string::npos && path.find("/../") == std::string::npos && !path.ends_with("/.")
        && !path.ends_with("/..");
}

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

std::optional<std::string> pathAfterChange(const std::string& before, const std::string& argument,
                                           bool listedAsDirectory)
{
    if (!isPlainAbsolute(before))
        return std::nullopt;
    if (argument == "..") {
        const auto slash = before.rfind('/');
        // "/a" has its slash at 0 and gives "/", "/a/b" gives "/a", and "/" itself also has slash
        // 0 and stays "/".
        return slash == 0 ? std::string("/") : before.substr(0, slash);
    }
    if (!listedAsDirectory || !isPlainName(argument))
        return std::nullopt;
    // "/" with "x" gives "/x"; "/a" with "x" gives "/a/x".
    return (before == "/" ? before : before + "/") + argument;
}

}  // namespace quindo::engine
