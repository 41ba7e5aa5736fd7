// Local files against the scripted server: a download never replaces what
// the user may not write, never carries special permission bits and never
// follows a link; an upload sends only regular files and never blocks on one.
// Each case checks what is left on disk and what reached the server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection/api/FtpErrorCodes.h"
#include "tests/connection/engine/ClientUnderTest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// True when any recorded command starts with verb; rfind at position 0 tests only the prefix.
bool sent(const ScriptedFtpServer& server, const std::string& verb)
{
    for (const auto& line : server.commands()) {
        if (line.rfind(verb, 0) == 0)
            return true;
    }
    return false;
}

// lstat describes a link itself, not its target; the result is 0 when the path cannot be examined.
mode_t modeOf(const fs::path& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// umask can only be read by setting it, so it is set to 0 and restored at once; with umask 022 a
// new file gets 0666 & ~022 = 0644.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

class UploadSources : public ::testing::Test {
protected:
    ScriptedFtpServer server;
    TempDir local;
    CurrentDirectory inLocal{local.path()};
    ClientUnderTest client{server.port(), "alice", "secret", 2s};
};

// What the destination held before a download and what must hold afterwards.
struct DestinationCase {
    std::string label;
    std::function<void(const TempDir&)> prepare;
    bool succeeds;
    // Content of each file below the directory afterwards, and its permission bits (0: not checked).
    std::map<std::string, std::pair<std::string, mode_t>> after;
    // Exactly the set namesIn must report for the directory afterwards, so a stray temporary or
    // leftover file fails the case.
    std::set<std::string> names;
};

// Each case gets its own server offering "f" and its own directory entered as the working
// directory, then runs one GetFile("f", "f"); success must go together with RETR and EPSV having
// been sent.
TEST(DownloadDestination, IsCheckedAndNeverWeakened)
{
    const std::string fresh = "downloaded bytes";
    // In the second case 07750 must become 0750: the special bits 07000 go and the rwxr-x---
    // permissions stay.
    const std::vector<DestinationCase> cases = {
        {"a directory is refused before the file is asked for",
         [](const TempDir& dir) {
             fs::create_directory(dir.path() / "f");
             dir.write("f/inside", "kept");
         },
         false,
         {{"f/inside", {"kept", 0}}},
         {"f"}},
        {"an old file's set-user-ID, set-group-ID and sticky bits are dropped",
         [](const TempDir& dir) { ::chmod(dir.write("f", "old").c_str(), 07750); },
         true,
         {{"f", {fresh, 0750}}},
         {"f"}},
        {"a link to a file is replaced, its target and the target's mode untouched",
         [](const TempDir& dir) {
             ::chmod(dir.write("target", "target bytes").c_str(), 04700);
             // The relative target resolves inside dir, so replacing the link must leave "target"
             // at 04700 with its old bytes.
             fs::create_symlink("target", dir.path() / "f");
         },
         true,
         {{"f", {fresh, newFileMode()}}, {"target", {"target bytes", 04700}}},
         {"f", "target"}},
        {"a link to a directory is replaced, the directory untouched",
         [](const TempDir& dir) {
             dir.write("sub/inside", "kept");
             fs::create_directory_symlink("sub", dir.path() / "f");
         },
         true,
         {{"f", {fresh, newFileMode()}}, {"sub/inside", {"kept", 0}}},
         {"f", "sub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedFtpServer server;
        server.setFile("f", fresh);
        TempDir dir;
        CurrentDirectory inDir(dir.path());
        c.prepare(dir);
        ClientUnderTest client(server.port(), "alice", "secret", 2s);
        ASSERT_TRUE(client.connect());
        EXPECT_EQ(client.ftp.GetFile("f", "f"), c.succeeds);
        EXPECT_EQ(client.lastError(), c.succeeds ? 0 : FtpError::LocalFileError);
        EXPECT_EQ(sent(server, "RETR"), c.succeeds);
        EXPECT_EQ(sent(server, "EPSV"), c.succeeds);
        for (const auto& [name, expected] : c.after) {
            EXPECT_EQ(dir.read(name), expected.first) << name;
            if (expected.second != 0) {
                // Masking with 07777 drops the file-type bits but keeps the special bits, so a
                // leftover 04000 still fails; lstat makes this the mode of the entry itself.
                EXPECT_EQ(modeOf(dir.path() / name) & 07777, expected.second) << name;
            }
        }
        EXPECT_EQ(namesIn(dir.path()), c.names);
        EXPECT_TRUE(client.ftp.IsConnected());
    }
}

// The unprivileged half: root may write any file, so a refusal shows only
// without it. As root, the test runs itself again as "nobody", in a directory
// prepared here that holds one file of each kind.
constexpr const char* UnprivilegedDir = "QUINDO_UNPRIVILEGED_DIR";

// Every name is offered by the server, yet each GetFile must fail with LocalFileError, and neither
// EPSV nor RETR may be sent.
void refuseReadOnlyDestinations(const fs::path& dir, const Strings& names)
{
    CurrentDirectory inDir(dir);
    ScriptedFtpServer server;
    for (const auto& name : names)
        server.setFile(name, "downloaded bytes");
    ClientUnderTest client(server.port(), "alice", "secret", 2s);
    ASSERT_TRUE(client.connect());
    for (const auto& name : names) {
        EXPECT_FALSE(client.ftp.GetFile(name, name)) << name;
        EXPECT_EQ(client.lastError(), FtpError::LocalFileError) << name;
    }
    EXPECT_FALSE(sent(server, "RETR"));
    EXPECT_FALSE(sent(server, "EPSV"));
    EXPECT_TRUE(client.ftp.IsConnected());
}

std::string thisProgram()
{
    char path[PATH_MAX];
    // readlink does not append a NUL, so its returned length builds the string; an empty string is
    // returned on failure.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

TEST(ReadOnlyDestination, IsRefusedBeforeTheFileIsAskedFor)
{
    // In the child started below, the variable names the prepared directory and only the refusals
    // are checked there.
    if (const char* dir = std::getenv(UnprivilegedDir)) {
        refuseReadOnlyDestinations(dir, {"mine-read-only", "someone-elses"});
        return;
    }
    TempDir dir;
    ::chmod(dir.write("mine-read-only", "mine").c_str(), 0444);
    // Without root, only the test's own read-only file can show a refusal; no file of another user
    // is made.
    if (::geteuid() != 0) {
        refuseReadOnlyDestinations(dir.path(), {"mine-read-only"});
        EXPECT_EQ(dir.read("mine-read-only"), "mine");
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"mine-read-only"}));
        return;
    }
    const std::string program = thisProgram();
    // setpriv sets the real and effective user to nobody and the group to nogroup, and clears
    // supplementary groups.
    const Strings asNobody = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    Strings probe = asNobody;
    probe.insert(probe.end(), {"/usr/bin/test", "-x", program});
    // The probe checks that nobody may execute the test program at all; otherwise the child could
    // not start.
    if (runProgram(probe, 10s) != 0) {
        GTEST_SKIP() << "running as root, and the user nobody cannot run " << program
                     << " through setpriv: root may write a read-only file, so the refusal cannot be seen";
    }
    ::chmod(dir.write("someone-elses", "root's").c_str(), 0644);
    // nobody is given the directory and mine-read-only, so to the child one read-only file is its
    // own and someone-elses, at 0644, is root's.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(dir.path().c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown((dir.path() / "mine-read-only").c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);

    // env sets the variable before setpriv drops the rights, then the program reruns only this
    // test, which takes the child branch at the top.
    Strings child = {"/usr/bin/env", std::string(UnprivilegedDir) + "=" + dir.path().string()};
    child.insert(child.end(), asNobody.begin(), asNobody.end());
    child.insert(child.end(), {program, "--gtest_filter=ReadOnlyDestination.*"});
    ChildProcess run(child);
    std::string output;
    bool passed = false;
    while (const auto line = run.readLine(60s)) {
        output += *line + "\n";
        if (line->rfind("[  PASSED  ] 1 test", 0) == 0)
            passed = true;
    }
    EXPECT_TRUE(passed) << output;
    // Whatever the child did, both files keep their contents and no name is added to the
    // directory.
    EXPECT_EQ(dir.read("mine-read-only"), "mine");
    EXPECT_EQ(dir.read("someone-elses"), "root's");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"mine-read-only", "someone-elses"}));
}

// A local file that cannot be read as a stream of bytes fails at once, and
// nothing reaches the server: no passive connection, no STOR.
struct SourceCase {
    std::string label;
    std::function<std::string(const TempDir&)> prepare;  // returns the local name to send
};

TEST_F(UploadSources, OnlyRegularFilesAreSent)
{
    int listening = -1;
    const std::vector<SourceCase> cases = {
        {"a FIFO with no writer",
         [](const TempDir& dir) {
             ::mkfifo((dir.path() / "fifo").c_str(), 0600);
             // Opening a FIFO for reading blocks until a writer appears, so an upload that opens
             // it plainly would hang here.
             return std::string("fifo");
         }},
        {"a socket",
         [&listening](const TempDir& dir) {
             listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = (dir.path() / "socket").string();
             // address is zero-filled and at most size - 1 bytes are copied, so sun_path stays
             // NUL-terminated; bind creates the socket file that the case then sends.
             path.copy(address.sun_path, sizeof address.sun_path - 1);
             ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             ::listen(listening, 1);
             return std::string("socket");
         }},
        {"a character device", [](const TempDir&) { return std::string("/dev/zero"); }},
        {"a directory",
         [](const TempDir& dir) {
             fs::create_directory(dir.path() / "sub");
             return std::string("sub");
         }},
    };
    ASSERT_TRUE(client.connect());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = c.prepare(local);
        // Taken after prepare, so the later check sees only files created or removed by the
        // upload.
        const auto before = namesIn(local.path());
        // A FIFO open that blocks is released after a while, so that the test
        // ends and reports the hang rather than freezing.
        std::atomic<bool> done{false};
        std::atomic<bool> released{false};
        // Waits up to 1000 × 10 ms = 10 s; if PutFile has not returned by then, it records the
        // hang and opens the FIFO for writing, which lets a reader blocked in open go on.
        std::thread watchdog([&] {
            for (int i = 0; i < 1000 && !done; ++i)
                std::this_thread::sleep_for(10ms);
            if (done)
                return;
            released = true;
            // O_NONBLOCK makes this open fail at once instead of waiting when no reader is there.
            const int writer = ::open((local.path() / name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        });
        EXPECT_FALSE(client.ftp.PutFile(name, "remote"));
        done = true;
        watchdog.join();
        EXPECT_FALSE(released) << "the upload blocked on " << name;
        EXPECT_EQ(client.lastError(), FtpError::LocalFileError);
        EXPECT_EQ(namesIn(local.path()), before);
    }
    if (listening >= 0)
        ::close(listening);
    // Checked after all four cases: no passive connection was opened and no STOR was sent for any
    // of them.
    EXPECT_FALSE(sent(server, "EPSV"));
    EXPECT_FALSE(sent(server, "STOR"));
    EXPECT_TRUE(client.ftp.IsConnected());
}

}  // namespace
}  // namespace quindo::testing
