/*
 * Reads the process's working directory and lists a directory's entries through POSIX calls,
 * keeping every name as the raw bytes the file system gives.
 */
#include "panes/LocalDirectory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace quindo {

std::optional<std::string> CurrentDirectory()
{
    std::string buffer(256, '\0');
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 256 to
    // 512 to 1024 until the path fits. Any other error gives nothing.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    // Cuts the buffer at the terminating NUL that getcwd wrote.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

std::string JoinPath(const std::string& dir, const std::string& name)
{
    return dir.ends_with('/') ? dir + name : dir + '/' + name;
}

std::optional<LocalEntries> EnumerateDirectory(const std::string& dir)
{
    // The unique_ptr closes the stream on every return path.
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), &::closedir);
    if (!stream)
        return std::nullopt;
    LocalEntries entries;
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string name = entry->d_name;
        if (name.starts_with('.') && name != "." && name != "..")
            continue;
        struct stat info { };
        // stat follows links, so a link to a directory lands among the directories.
        if (::stat(JoinPath(dir, name).c_str(), &info) != 0)
            entries.directories.push_back(name);
        else if (S_ISDIR(info.st_mode))
            entries.directories.push_back(name);
        else if (S_ISREG(info.st_mode))
            entries.files.push_back(name);
    }
    return entries;
}

}  // namespace quindo
