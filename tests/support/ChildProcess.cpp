/*
 * Starts test programs as children, each leading its own process group, and talks to them through
 * pipes. spawn forks, gives the child a new group, points its standard streams at the given
 * descriptors or /dev/null, and execs it; reap polls waitpid until a deadline. ChildProcess keeps
 * the read end of the child's standard output and a buffer of bytes read past the last newline,
 * and stop signals the whole group through the negative pid. runProgram writes standard input
 * once, closes it and waits for the exit status.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace quindo::testing {

namespace {

using Clock = std::chrono::steady_clock;

// argv[0] must be a path, as execv does not search PATH; a descriptor of -1 means /dev/null, and
// standard error always goes there.
pid_t spawn(const std::vector<std::string>& argv, int stdinFd, int stdoutFd)
{
    // Built before fork, so the child allocates nothing before execv.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    // Child side: its own group, so kill(-pid) later reaches it and whatever it forks.
    if (pid == 0) {
        ::setpgid(0, 0);
        // Opened read-write so one descriptor can stand in for both input and output.
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(stdinFd >= 0 ? stdinFd : devnull, 0);
        ::dup2(stdoutFd >= 0 ? stdoutFd : devnull, 1);
        ::dup2(devnull, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // The parent sets the group as well, so it exists on return even if the child has not run yet.
    if (pid < 0)
        throw std::runtime_error("fork failed for " + argv.at(0));
    ::setpgid(pid, pid);
    return pid;
}

// Waits for pid to end, at most timeout; returns its wait status or nothing.
std::optional<int> reap(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs; a negative result also covers a child
        // already reaped elsewhere.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0)
            return std::nullopt;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    int out[2];
    // O_CLOEXEC keeps both ends out of the exec'd program; only the dup2 copy on descriptor 1
    // survives exec.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    try {
        pid_ = spawn(argv, -1, out[1]);
    } catch (...) {
        ::close(out[0]);
        ::close(out[1]);
        throw;
    }
    ::close(out[1]);
    // The parent's write end is closed, so read sees end of file once the child and its
    // descendants let go of theirs.
    stdout_ = out[0];
}

ChildProcess::~ChildProcess()
{
    // The group is stopped before the pipe is closed.
    stop();
    if (stdout_ >= 0)
        ::close(stdout_);
}

// Bytes after the last returned newline wait in pending_, so a line split across reads is joined;
// a last line without a newline is never returned.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            return line;
        }
        // Time left is recomputed each pass, so a 100 ms timeout covers all polls and reads
        // together.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd p{stdout_, POLLIN, 0};
        // A poll timeout or interruption loops back to recheck the deadline.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buffer[512];
        const auto n = ::read(stdout_, buffer, sizeof buffer);
        // End of file or a read error ends the wait; pending_ keeps its bytes.
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::running()
{
    if (pid_ < 0)
        return false;
    int status = 0;
    // Once reaped here, pid_ is -1 and stop() no longer signals the group.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop()
{
    if (pid_ < 0)
        return;
    ::kill(-pid_, SIGTERM);
    // SIGTERM first, up to 5 s to exit, then SIGKILL and another 5 s.
    if (!reap(pid_, std::chrono::seconds(5))) {
        ::kill(-pid_, SIGKILL);
        reap(pid_, std::chrono::seconds(5));
    }
    ::kill(-pid_, SIGKILL);  // session processes the server forked and left behind
    pid_ = -1;
}

int runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
               const std::string& standardInput)
{
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = -1;
    try {
        pid = spawn(argv, in[0], -1);
    } catch (const std::exception&) {
        ::close(in[0]);
        ::close(in[1]);
        return -1;
    }
    ::close(in[0]);
    // A write larger than the pipe's buffer blocks until the child reads.
    if (!standardInput.empty()) {
        [[maybe_unused]] const auto written = ::write(in[1], standardInput.data(), standardInput.size());
    }
    ::close(in[1]);
    // Closing the write end just before gives the child end of file on its input.
    const auto status = reap(pid, timeout);
    if (!status) {
        ::kill(-pid, SIGKILL);
        reap(pid, std::chrono::seconds(5));
        return -1;
    }
    // A child ended by a signal gives -1, like a failure to start.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace quindo::testing
