/*
 * These tests check where the program keeps its files. LocateFiles is first treated as a pure rule
 * that maps a program directory, a writable flag and the user's configuration and home directories
 * to a files directory and a working directory. The fixture then builds real directories the
 * ordinary user can walk: a root-owned read-only installed copy, and a portable copy and home
 * given to that user. Those directories test the writability check, the installed marker, and who
 * owns and may write the program directory. The remaining tests cover PrepareFilesDirectory, which
 * accepts a configuration folder only when it is the user's alone, and MakePrivateDirectory, which
 * creates owner-only folders together with their parents.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/FileLocations.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

struct LocationCase {
    // This is the row's name, used as the instantiated test's suffix.
    const char* name;
    // Whether the program directory counts as writable by the user.
    bool writable;
    // Judging by the rows, this holds the configuration home first and the home directory second.
    UserDirectories user;
    // The expected files directory first and working directory second.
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

// The mask 07777 keeps the setuid, setgid and sticky bits as well as the permissions. It returns 0
// when stat fails, so a missing directory never matches an expected mode.
mode_t ModeOf(const fs::path& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A directory tree an ordinary user can walk: the read-only program directory of an installed
// copy, a writable one of a portable copy (a build tree), and a home directory of its own.
class FileLocationsOnDisk : public ::testing::Test {
protected:
    // The temporary folder is set to 0755 so the ordinary user can walk into it. "installed" stays
    // root's at 0555. "home" is 0777 so a later test can see that an existing directory keeps its
    // mode.
    void SetUp() override
    {
        fs::permissions(dir.path(), fs::perms(0755));
        for (const char* name : {"installed", "portable", "home"})
            fs::create_directory(dir.path() / name);
        fs::permissions(dir.path() / "installed", fs::perms(0555));
        fs::permissions(dir.path() / "portable", fs::perms(0755));
        fs::permissions(dir.path() / "home", fs::perms(0777));
        for (const char* name : {"portable", "home"})
            ASSERT_TRUE(giveToOrdinaryUser(Path(name)));
    }

    std::string Path(const char* name) const { return (dir.path() / name).string(); }

    TempDir dir{"quindo-locations"};
};

TEST_F(FileLocationsOnDisk, OnlyADirectoryTheUserMayWriteIsWritable)
{
    // The file is 0666, so it is writable, but it is not a directory.
    dir.write("a file", "x");
    fs::permissions(dir.path() / "a file", fs::perms(0666));
    const std::string answer = asOrdinaryUser([&] {
        std::string bits;
        for (const char* name : {"installed", "portable", "home", "a file", "missing"})
            bits += IsWritableDirectory(Path(name)) ? '1' : '0';
        return bits;
    });
    // The five answers are installed 0, portable 1, home 1, the file 0 and the missing path 0.
    EXPECT_EQ(answer, "01100");
}

TEST_F(FileLocationsOnDisk, AnInstalledCopyKeepsItsFilesInTheUsersConfigurationDirectory)
{
    const std::string home = Path("home");
    const std::string answer = asOrdinaryUser([&] {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/xdg").c_str(), 1);
        // With one argument, LocateFiles reads HOME and XDG_CONFIG_HOME from the environment set
        // just above.
        const FileLocations installed = LocateFiles(Path("installed"));
        const FileLocations portable = LocateFiles(Path("portable"));
        return installed.filesDirectory + '|' + installed.workingDirectory + '|' + portable.filesDirectory + '|'
            + portable.workingDirectory;
    });
    // The installed copy, read-only to the user, uses $XDG_CONFIG_HOME/ftpquindo and works from
    // home. The portable copy keeps both directories beside the program.
    EXPECT_EQ(answer, home + "/xdg/ftpquindo|" + home + '|' + Path("portable") + '|' + Path("portable"));
}

// Program directories the ordinary user can write: only a copy that is not installed and whose
// directory no one else controls keeps the password beside the program.
TEST_F(FileLocationsOnDisk, OnlyABuildTreeOfTheUsersAloneKeepsItsFilesBesideTheProgram)
{
    if (!canBecomeOrdinaryUser())
        GTEST_SKIP() << "only root can make directories of another user";
    struct Row {
        const char* name;
        mode_t mode;
        bool ownedByTheUser;
        bool installed;
        bool beside;
    };
    // Only own-0755 keeps its files beside the program. The installed marker, a directory others
    // may write (0777 or 1777), or one owned by another user sends the files to the configuration
    // directory instead.
    const Row rows[] = {
        {"own-0755", 0755, true, false, true},      {"own-0755-installed", 0755, true, true, false},
        {"own-0777", 0777, true, false, false},     {"own-1777", 01777, true, false, false},
        {"others-0777", 0777, false, false, false}, {"others-1777", 01777, false, false, false},
    };
    std::string expected;
    for (const Row& row : rows) {
        const fs::path program = dir.path() / row.name;
        fs::create_directory(program);
        // The marker is written while root still owns the directory, before its mode and owner
        // change.
        if (row.installed)
            dir.write(std::string(row.name) + "/" + kInstalledMarkerName, "");
        ASSERT_EQ(::chmod(program.c_str(), row.mode), 0);
        if (row.ownedByTheUser) {
            ASSERT_TRUE(giveToOrdinaryUser(program.string()));
        }
        expected += std::string(row.name) + (row.beside ? "=beside " : "=config ");
    }
    const std::string answer = asOrdinaryUser([&] {
        std::string text;
        for (const Row& row : rows)
            text += std::string(row.name) + (KeepsFilesBesideProgram(Path(row.name)) ? "=beside " : "=config ");
        return text;
    });
    EXPECT_EQ(answer, expected);
}

// Root may write into the package's directory; the marker of the install rules decides.
TEST_F(FileLocationsOnDisk, AnInstalledCopyRunByRootKeepsNothingBesideTheProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "this is about root";
    fs::permissions(dir.path() / "installed", fs::perms(0755));
    // Root can write into a root-owned 0755 directory, so without the marker the copy counts as a
    // build tree.
    EXPECT_TRUE(KeepsFilesBesideProgram(Path("installed"))) << "a root's build tree keeps them beside";
    dir.write(std::string("installed/") + kInstalledMarkerName, "");
    EXPECT_TRUE(IsInstalledCopy(Path("installed")));
    EXPECT_FALSE(KeepsFilesBesideProgram(Path("installed")));
    const FileLocations located =
        LocateFiles(Path("installed"), KeepsFilesBesideProgram(Path("installed")), {"", Path("home")});
    EXPECT_EQ(located.workingDirectory, Path("home"));
    EXPECT_EQ(located.filesDirectory, Path("home") + "/.config/ftpquindo");
}

// A shared $XDG_CONFIG_HOME (1777, root's) where the ordinary user looks for ftpquindo/: only a
// folder of the user's alone takes the password; nothing is made inside any other.
TEST_F(FileLocationsOnDisk, AFilesDirectoryIsUsedOnlyWhenItIsTheUsersAlone)
{
    if (!canBecomeOrdinaryUser())
        GTEST_SKIP() << "only root can make directories of another user";
    struct Row {
        const char* name;
        std::function<void(const fs::path& shared)> make;  // makes shared/ftpquindo, or not
        FileControl expected;
    };
    const auto folder = [](const fs::path& path, mode_t mode, bool ofTheUser) {
        fs::create_directory(path);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (ofTheUser) {
            ASSERT_TRUE(giveToOrdinaryUser(path.string()));
        }
    };
    const auto link = [](const fs::path& path, const fs::path& target, bool ofTheUser) {
        fs::create_directory_symlink(target, path);
        if (ofTheUser) {
            ASSERT_TRUE(giveToOrdinaryUser(path.string()));
        }
    };
    // A missing folder is created and becomes the user's. In each other row, a folder or link
    // owned by another user, or any folder others may write, is refused.
    const Row rows[] = {
        {"missing-is-made", [](const fs::path&) {}, FileControl::UserAlone},
        {"own-0700", [&](const fs::path& d) { folder(d / "ftpquindo", 0700, true); }, FileControl::UserAlone},
        {"own-0777", [&](const fs::path& d) { folder(d / "ftpquindo", 0777, true); }, FileControl::OthersCanWrite},
        {"another-users-0777", [&](const fs::path& d) { folder(d / "ftpquindo", 0777, false); },
         FileControl::OtherOwner},
        {"another-users-link-to-an-own-folder",
         [&](const fs::path& d) {
             folder(d / "mine", 0700, true);
             link(d / "ftpquindo", d / "mine", false);
         },
         FileControl::OtherOwner},
        {"own-link-to-another-users-0777",
         [&](const fs::path& d) {
             folder(d / "theirs", 0777, false);
             link(d / "ftpquindo", d / "theirs", true);
         },
         FileControl::OtherOwner},
        {"own-link-to-an-own-folder",
         [&](const fs::path& d) {
             folder(d / "mine", 0700, true);
             link(d / "ftpquindo", d / "mine", true);
         },
         FileControl::UserAlone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path shared = dir.path() / row.name;
        fs::create_directory(shared);
        // Each row gets its own shared parent, root-owned with mode 1777, so the ordinary user can
        // create ftpquindo inside it.
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        row.make(shared);
        const fs::path files = shared / "ftpquindo";
        const std::string answer = asOrdinaryUser([&] { return ControlWords(PrepareFilesDirectory(files.string())); });
        EXPECT_EQ(answer, ControlWords(row.expected));
        if (row.expected != FileControl::UserAlone) {
            // Refused rows must leave the folder as it was found. For a link row, the check looks
            // through the link at its target.
            EXPECT_TRUE(fs::is_empty(files)) << "nothing is made inside";
        }
    }
    // The folder made for the missing row has owner-only mode 0700.
    EXPECT_EQ(ModeOf(dir.path() / "missing-is-made" / "ftpquindo"), 0700u);
}

TEST_F(FileLocationsOnDisk, TheConfigurationDirectoryIsCreatedOwnerOnlyWithItsParents)
{
    const fs::path made = dir.path() / "home" / ".config" / "ftpquindo";
    // Both ftpquindo and its missing parent .config are created.
    ASSERT_TRUE(MakePrivateDirectory(made.string()));
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_EQ(ModeOf(made.parent_path()), 0700u);
    // The existing home directory is not touched and keeps its 0777 mode.
    EXPECT_EQ(ModeOf(dir.path() / "home"), 0777u) << "an existing directory keeps its mode";
    EXPECT_TRUE(MakePrivateDirectory(made.string())) << "an existing directory is fine";
}

TEST_F(FileLocationsOnDisk, AFileInTheWayIsAFailure)
{
    // A regular file named .config blocks the parent that would have to be made, so the call
    // fails.
    dir.write("home/.config", "not a directory");
    EXPECT_FALSE(MakePrivateDirectory(Path("home") + "/.config/ftpquindo"));
    // An empty path is also a failure.
    EXPECT_FALSE(MakePrivateDirectory(""));
}

}  // namespace
}  // namespace quindo::testing
