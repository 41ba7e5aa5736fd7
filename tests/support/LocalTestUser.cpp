#include "tests/support/LocalTestUser.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace quindo::testing {

std::string ensureLocalTestUser()
{
    const std::string name = LocalTestUser::Name;
    const auto exists = [] { return ::getpwnam(LocalTestUser::Name) != nullptr; };
    if (::geteuid() != 0)
        return exists() ? "" : "user " + name + " is missing and the tests do not run as root to create it";
    // A shell listed in /etc/shells, as vsftpd's PAM setup and ftpd want; a
    // concurrent test may create the user first, which is fine.
    const bool created = !exists();
    if (created)
        runProgram({"/usr/sbin/useradd", "-m", "-s", "/bin/bash", name}, std::chrono::seconds(30));
    if (!exists())
        return "cannot create user " + name;
    // A password set by another run may differ: set ours every time (a
    // concurrent test holding the shadow file's lock sets the same one).
    const int set =
        runProgram({"/usr/sbin/chpasswd"}, std::chrono::seconds(30), name + ":" + LocalTestUser::Password + "\n");
    if (created && set != 0)
        return "cannot set the password of " + name;
    return {};
}

}  // namespace quindo::testing
