#pragma once

// The local file system as the left pane sees it: names are byte strings,
// exactly as the file system holds them.

#include <optional>
#include <string>
#include <vector>

namespace quindo {

struct LocalEntries {
    std::vector<std::string> directories;
    std::vector<std::string> files;
};

// The process's current directory, nothing when it cannot be read (it was removed, say).
std::optional<std::string> CurrentDirectory();

// dir and name joined by one "/", without a doubled separator at the root.
std::string JoinPath(const std::string& dir, const std::string& name);

// Every entry of dir in the order the file system returns them, "." and ".."
// included. Hidden entries (a name starting with "." other than "." and "..")
// and entries that are neither a regular file nor a directory once links are
// followed (devices, sockets, pipes) are left out. An entry whose attributes
// cannot be read at all, such as a broken link, counts as a directory.
// Nothing when dir cannot be opened.
std::optional<LocalEntries> EnumerateDirectory(const std::string& dir);

}  // namespace quindo
