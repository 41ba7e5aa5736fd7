/*
 * Scratch directories and file helpers for tests. TempDir makes a unique directory with mkdtemp
 * and removes it recursively when destroyed, and its write and read work on paths relative to it.
 * namesIn lists one directory level, and CurrentDirectory changes the process's working directory
 * for a scope, then changes it back.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace quindo::testing {

TempDir::TempDir(const std::string& prefix)
{
    // mkdtemp replaces the six trailing X in place, so pattern must be writable, and it is then
    // read back as the path.
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

std::set<std::string> namesIn(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    // Throws when dir is missing or unreadable. Only entry names are collected, one level deep.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Errors are swallowed so the destructor never throws; anything that cannot be removed stays
    // behind.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const
{
    const auto file = path_ / relative;
    // Throws when a parent cannot be created. An existing file is truncated and overwritten.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check after the write covers both a file that could not be opened and a failed write.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

std::string TempDir::read(const std::string& relative) const
{
    // A missing file leaves the stream unopened, so rdbuf yields nothing and the result is empty,
    // not an error.
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// previous_ is captured before the switch. If dir cannot be entered, current_path throws and no
// destructor runs.
CurrentDirectory::CurrentDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

CurrentDirectory::~CurrentDirectory()
{
    std::error_code ignored;
    // Restoring ignores errors, so if the previous directory has vanished, the process stays in
    // dir.
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace quindo::testing
