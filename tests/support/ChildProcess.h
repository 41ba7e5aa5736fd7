#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quindo::testing {

// A program started by a test in its own process group, with its standard
// output readable line by line; the whole group is stopped when destroyed.
class ChildProcess {
public:
    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, or nothing if none came in time.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    bool running();
    void stop();

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string pending_;
};

// Runs a program to its end (at most timeout) and returns its exit status, -1 on failure.
int runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
               const std::string& standardInput = {});

}  // namespace quindo::testing
