#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/FileLocations.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

struct LocationCase {
    const char* name;
    bool writable;
    UserDirectories user;
    FileLocations expected;
};

class FileLocationRule : public ::testing::TestWithParam<LocationCase> { };

TEST_P(FileLocationRule, ChoosesTheFilesDirectoryAndTheWorkingDirectory)
{
    const LocationCase& c = GetParam();
    const FileLocations got = LocateFiles("/opt/quindo", c.writable, c.user);
    EXPECT_EQ(got.filesDirectory, c.expected.filesDirectory);
    EXPECT_EQ(got.workingDirectory, c.expected.workingDirectory);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileLocationRule,
    ::testing::Values(
        LocationCase{"WritableProgramDirectoryKeepsEverythingBesideTheProgram",
                     true,
                     {"/xdg", "/home/ana"},
                     {"/opt/quindo", "/opt/quindo"}},
        LocationCase{
            "ReadOnlyProgramDirectoryUsesXdgConfigHome", false, {"/xdg", "/home/ana"}, {"/xdg/ftpquindo", "/home/ana"}},
        LocationCase{"TrailingSlashOfXdgConfigHome", false, {"/xdg/", "/home/ana"}, {"/xdg/ftpquindo", "/home/ana"}},
        LocationCase{
            "UnsetXdgConfigHomeMeansDotConfig", false, {"", "/home/ana"}, {"/home/ana/.config/ftpquindo", "/home/ana"}},
        LocationCase{"RelativeXdgConfigHomeIsIgnored",
                     false,
                     {"cfg", "/home/ana"},
                     {"/home/ana/.config/ftpquindo", "/home/ana"}}),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return info.param.name; });

// Runs what in a child process with the ids of an ordinary user (nobody), since root may write
// in any directory whatever its mode; returns what the child wrote back.
std::string AsOrdinaryUser(const std::function<std::string()>& what)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20);
        ::close(pipeEnds[0]);
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        const std::string answer = what();
        const bool written = ::write(pipeEnds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeEnds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return answer;
}

mode_t ModeOf(const fs::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A directory tree an ordinary user can walk: the read-only program directory of an installed
// copy, a writable one of a portable copy, and a home directory of its own.
class FileLocationsOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::permissions(dir.path(), fs::perms(0755));
        for (const char* name : {"installed", "portable", "home"})
            fs::create_directory(dir.path() / name);
        fs::permissions(dir.path() / "installed", fs::perms(0555));
        fs::permissions(dir.path() / "portable", fs::perms(0777));
        fs::permissions(dir.path() / "home", fs::perms(0777));
    }

    std::string Path(const char* name) const { return (dir.path() / name).string(); }

    TempDir dir{"quindo-locations"};
};

TEST_F(FileLocationsOnDisk, OnlyADirectoryTheUserMayWriteIsWritable)
{
    dir.write("a file", "x");
    fs::permissions(dir.path() / "a file", fs::perms(0666));
    const std::string answer = AsOrdinaryUser([&] {
        std::string bits;
        for (const char* name : {"installed", "portable", "home", "a file", "missing"})
            bits += IsWritableDirectory(Path(name)) ? '1' : '0';
        return bits;
    });
    EXPECT_EQ(answer, "01100");
}

TEST_F(FileLocationsOnDisk, AnInstalledCopyKeepsItsFilesInTheUsersConfigurationDirectory)
{
    const std::string home = Path("home");
    const std::string answer = AsOrdinaryUser([&] {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/xdg").c_str(), 1);
        const FileLocations installed = LocateFiles(Path("installed"));
        const FileLocations portable = LocateFiles(Path("portable"));
        return installed.filesDirectory + '|' + installed.workingDirectory + '|' + portable.filesDirectory + '|'
            + portable.workingDirectory;
    });
    EXPECT_EQ(answer, home + "/xdg/ftpquindo|" + home + '|' + Path("portable") + '|' + Path("portable"));
}

TEST_F(FileLocationsOnDisk, TheConfigurationDirectoryIsCreatedOwnerOnlyWithItsParents)
{
    const fs::path made = dir.path() / "home" / ".config" / "ftpquindo";
    ASSERT_TRUE(MakePrivateDirectory(made.string()));
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_EQ(ModeOf(made.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(dir.path() / "home"), 0777u) << "an existing directory keeps its mode";
    EXPECT_TRUE(MakePrivateDirectory(made.string())) << "an existing directory is fine";
}

TEST_F(FileLocationsOnDisk, AFileInTheWayIsAFailure)
{
    dir.write("home/.config", "not a directory");
    EXPECT_FALSE(MakePrivateDirectory(Path("home") + "/.config/ftpquindo"));
    EXPECT_FALSE(MakePrivateDirectory(""));
}

}  // namespace
}  // namespace quindo::testing
