// Whether a file or folder is the user's alone, on real files made by root for the ordinary user
// (nobody) or left root's, as another user's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "core/FileControl.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

// User means the file is given to the ordinary user. Other means it is left to the process that
// made it, root when canBecomeOrdinaryUser holds.
enum class Owner { User, Other };

// Makes path with mode (a folder when folder), owned by the ordinary user or left root's.
void Make(const fs::path& path, bool folder, mode_t mode, Owner owner)
{
    if (folder) {
        fs::create_directory(path);
    } else {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    if (owner == Owner::User) {
        ASSERT_TRUE(giveToOrdinaryUser(path.string()));
    }
}

void Link(const fs::path& link, const fs::path& target, Owner owner)
{
    fs::create_symlink(target, link);
    if (owner == Owner::User) {
        ASSERT_TRUE(giveToOrdinaryUser(link.string()));
    }
}

struct ControlCase {
    const char* name;
    // Each row's make builds its own entries inside the fresh temporary folder it is given, and
    // the entry examined is always the one named "it".
    std::function<void(const fs::path& where)> make;  // makes where/"it"
    FileControl expected;
    // Rows that need another user's file are skipped when this process cannot become the ordinary
    // user.
    bool needsAnotherUser;
};

// This names a row by its name in test output, so a failure does not show the row's raw bytes.
void PrintTo(const ControlCase& row, std::ostream* out)
{
    *out << row.name;
}

class ControlOnDisk : public ::testing::TestWithParam<ControlCase> { };

TEST_P(ControlOnDisk, IsJudgedAsTheOrdinaryUserSeesIt)
{
    const ControlCase& row = GetParam();
    if (row.needsAnotherUser && !canBecomeOrdinaryUser())
        GTEST_SKIP() << "only root can make a file of another user";
    TempDir dir("quindo-control");
    // Mode 0755 lets the ordinary user enter the temporary folder to reach "it".
    fs::permissions(dir.path(), fs::perms(0755));
    row.make(dir.path());
    const fs::path it = dir.path() / "it";
    // The check runs as the ordinary user, and its answer comes back as words, which compare and
    // print as text.
    const std::string answer = asOrdinaryUser([&] { return ControlWords(ControlOfPath(it.string())); });
    EXPECT_EQ(answer, ControlWords(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlOnDisk,
    ::testing::Values(
        ControlCase{"OwnFile0600", [](const fs::path& d) { Make(d / "it", false, 0600, Owner::User); },
                    FileControl::UserAlone, false},
        ControlCase{"OwnFile0644", [](const fs::path& d) { Make(d / "it", false, 0644, Owner::User); },
                    FileControl::UserAlone, false},
        ControlCase{"OwnFile0666", [](const fs::path& d) { Make(d / "it", false, 0666, Owner::User); },
                    FileControl::OthersCanWrite, false},
        // nobody's group is nogroup, a group of another name: not the user's private group.
        ControlCase{"OwnFileWritableByItsSharedGroup",
                    [](const fs::path& d) { Make(d / "it", false, 0620, Owner::User); }, FileControl::OthersCanWrite,
                    true},
        ControlCase{"AnotherUsersFile0644", [](const fs::path& d) { Make(d / "it", false, 0644, Owner::Other); },
                    FileControl::OtherOwner, true},
        ControlCase{"OwnFolder0700", [](const fs::path& d) { Make(d / "it", true, 0700, Owner::User); },
                    FileControl::UserAlone, false},
        ControlCase{"OwnFolder0777", [](const fs::path& d) { Make(d / "it", true, 0777, Owner::User); },
                    FileControl::OthersCanWrite, false},
        ControlCase{"OwnFolder1777", [](const fs::path& d) { Make(d / "it", true, 01777, Owner::User); },
                    FileControl::OthersCanWrite, false},
        ControlCase{"AnotherUsersFolder0755", [](const fs::path& d) { Make(d / "it", true, 0755, Owner::Other); },
                    FileControl::OtherOwner, true},
        ControlCase{"AnotherUsersFolder0777", [](const fs::path& d) { Make(d / "it", true, 0777, Owner::Other); },
                    FileControl::OtherOwner, true},
        ControlCase{"OwnLinkToOwnFolder",
                    [](const fs::path& d) {
                        Make(d / "real", true, 0700, Owner::User);
                        Link(d / "it", d / "real", Owner::User);
                    },
                    FileControl::UserAlone, false},
        ControlCase{"AnotherUsersLinkToOwnFolder",
                    [](const fs::path& d) {
                        Make(d / "real", true, 0700, Owner::User);
                        Link(d / "it", d / "real", Owner::Other);
                    },
                    FileControl::OtherOwner, true},
        ControlCase{"OwnLinkToAnotherUsersOpenFolder",
                    [](const fs::path& d) {
                        Make(d / "real", true, 0777, Owner::Other);
                        Link(d / "it", d / "real", Owner::User);
                    },
                    FileControl::OtherOwner, true},
        ControlCase{"OwnLinkToOwnOpenFolder",
                    [](const fs::path& d) {
                        Make(d / "real", true, 0777, Owner::User);
                        Link(d / "it", d / "real", Owner::User);
                    },
                    FileControl::OthersCanWrite, false},
        ControlCase{"Missing", [](const fs::path&) {}, FileControl::Missing, false},
        ControlCase{"DanglingOwnLink", [](const fs::path& d) { Link(d / "it", d / "nothing", Owner::User); },
                    FileControl::Missing, false},
        ControlCase{"BehindAFolderItCannotEnter",
                    [](const fs::path& d) {
                        Make(d / "shut", true, 0700, Owner::Other);
                        Link(d / "it", d / "shut" / "inside", Owner::User);
                    },
                    FileControl::Unknown, true}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return info.param.name; });

TEST(ControlOfGroups, RootsOwnPrivateGroupMayWrite)
{
    if (!canBecomeOrdinaryUser())
        GTEST_SKIP() << "needs a file of root's";
    TempDir dir("quindo-control");
    // This runs as whoever runs the test, not as the ordinary user. A group-writable file of
    // root's group root is still judged to be root's alone.
    const fs::path file = dir.write("it", "");
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    EXPECT_EQ(ControlWords(ControlOfPath(file.string())), ControlWords(FileControl::UserAlone))
        << "root's group root has no other member here";
}

// A read-only file is the user's decision: a rename over it would silently undo it.
TEST(MayReplace, OnlyAFileTheUserMayWrite)
{
    // 0444 and 0400 cannot be written even by their owner, so they are not replaceable. Another
    // user's 0666 file is writable, so it may be replaced.
    struct Row {
        const char* name;
        mode_t mode;
        Owner owner;
        bool replaceable;
    };
    const Row rows[] = {
        {"own-0600", 0600, Owner::User, true},     {"own-0644", 0644, Owner::User, true},
        {"own-0444", 0444, Owner::User, false},    {"own-0400", 0400, Owner::User, false},
        {"other-0644", 0644, Owner::Other, false}, {"other-0666", 0666, Owner::Other, true},
    };
    TempDir dir("quindo-replace");
    fs::permissions(dir.path(), fs::perms(0755));
    std::string expected;
    for (const Row& row : rows) {
        // Rows of another user are skipped when they cannot be made, and the answer skips them
        // too, because fs::exists fails for a file never made.
        if (row.owner == Owner::Other && !canBecomeOrdinaryUser())
            continue;
        Make(dir.path() / row.name, false, row.mode, row.owner);
        expected += std::string(row.name) + (row.replaceable ? "=yes " : "=no ");
    }
    // A path with no file may always be taken.
    expected += "missing=yes ";
    // MayReplace is judged as the ordinary user, who owns only the User rows.
    const std::string answer = asOrdinaryUser([&] {
        std::string text;
        for (const Row& row : rows) {
            if (fs::exists(dir.path() / row.name))
                text += std::string(row.name) + (MayReplace((dir.path() / row.name).string()) ? "=yes " : "=no ");
        }
        return text + "missing=" + (MayReplace((dir.path() / "missing").string()) ? "yes " : "no ");
    });
    EXPECT_EQ(answer, expected);
}

TEST(MayReplace, EvenRootLeavesAFileNoOneMayWrite)
{
    // This may run as root. A 0444 file is still refused and becomes replaceable once it is 0644
    // again.
    TempDir dir("quindo-replace");
    const fs::path file = dir.write("it", "");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(MayReplace(file.string()));
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_TRUE(MayReplace(file.string()));
}

}  // namespace
}  // namespace quindo::testing
