/*
 * Runs code and changes file ownership as uid 65534 when the process is root. asOrdinaryUser
 * forks; the child drops its groups, then gid, then uid, runs the function and writes its string
 * into a pipe, and the parent reads to end of file before waiting for it.
 */
#include "tests/support/OrdinaryUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quindo::testing {

bool canBecomeOrdinaryUser()
{
    return ::geteuid() == 0;
}

std::string asOrdinaryUser(const std::function<std::string()>& what)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        ::close(pipeEnds[0]);
        // Groups and gid go first: once the uid changes the child may no longer change them. Exit
        // 3 here, 4 on a short write; any nonzero exit is reported as failure.
        if (canBecomeOrdinaryUser()
            && (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0))
            ::_exit(3);
        const std::string answer = what();
        const bool written = ::write(pipeEnds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char buffer[512];
    // The parent closed its write end, so this ends when the child's end closes.
    for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeEnds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return answer;
}

bool giveToOrdinaryUser(const std::string& path)
{
    // lchown changes a symbolic link itself, not its target.
    return !canBecomeOrdinaryUser() || ::lchown(path.c_str(), kOrdinaryUser, kOrdinaryUser) == 0;
}

}  // namespace quindo::testing
