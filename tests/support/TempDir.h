#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace quindo::testing {

// A fresh directory under /tmp, removed with everything in it when destroyed.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "quindo-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file below the directory (parents created) and returns its path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;
    // The whole content of a file below the directory; empty when it is missing.
    std::string read(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

// Every name in dir, sorted, links and temporary files included: a test compares
// it with what it expects to be left there, and so sees anything left over.
std::set<std::string> namesIn(const std::filesystem::path& dir);

// Runs the current scope with the process's current directory set to dir,
// restoring the previous one afterwards (the component works on bare names).
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& dir);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace quindo::testing
