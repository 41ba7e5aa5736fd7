// The program as installed (cmake --install into a fresh prefix) run by whoever runs the tests,
// root in CI, with a fresh home: it keeps its settings in the home's configuration directory,
// works in the home directory, and writes nothing beside the executable, even where it could.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Collects every path under root, relative to root, so that two snapshots of the prefix compare as
// sets whatever order the iterator visits them in.
std::set<std::string> TreeOf(const fs::path& root)
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Installs into a fresh prefix, runs the installed program with a fresh home against a scripted
// server, then checks that nothing under the prefix changed and that the settings went into the
// home's configuration directory.
TEST(InstalledCopy, KeepsNothingBesideTheProgramWhoeverRunsIt)
{
    TempDir work("quindo-installed");
    const fs::path prefix = work.path() / "usr";
    ASSERT_EQ(runProgram({QUINDO_CMAKE, "--install", QUINDO_BUILD_DIR, "--prefix", prefix.string()}, 120s), 0);
    const fs::path program = fs::canonical(prefix / "bin" / "ftpquindo");
    const fs::path programDir = program.parent_path();
    ASSERT_TRUE(fs::exists(programDir / "FtpQuindo.installed")) << "the install rules lay the marker down";
    // The owner may write to the program directory, so a file placed beside the program would land
    // there and the tree comparison would catch it.
    ASSERT_EQ(::chmod(programDir.c_str(), 0755), 0);

    const fs::path plugins = work.path() / "plugins" / "generic";
    fs::create_directories(plugins);
    // Qt looks for generic plugins in the generic subdirectory of QT_PLUGIN_PATH, which is where
    // the autopilot is placed.
    fs::copy_file(QUINDO_AUTOPILOT, plugins / fs::path(QUINDO_AUTOPILOT).filename());
    const fs::path home = work.path() / "home";
    fs::create_directory(home);
    const std::set<std::string> before = TreeOf(prefix);

    ScriptedFtpServer server;
    server.add({.verb = "FEAT", .text = "211-Features:\r\n UTF8\r\n211 End"});
    const fs::path log = work.path() / "program.log";
    // With XDG_CONFIG_HOME unset, the configuration directory falls back to HOME/.config. The
    // shell wrapper sends standard error, where the autopilot reports, into the log, with $0 and
    // $1 bound to the program path and the log path.
    const int status = runProgram({"/usr/bin/env", "-u", "XDG_CONFIG_HOME", "HOME=" + home.string(),
                                   "QT_QPA_PLATFORM=offscreen", "QT_PLUGIN_PATH=" + (work.path() / "plugins").string(),
                                   "QT_QPA_GENERIC_PLUGINS=quindoautopilot:" + std::to_string(server.port()), "/bin/sh",
                                   "-c", "exec \"$0\" 2>\"$1\"", (prefix / "bin" / "ftpquindo").string(), log.string()},
                                  90s);
    const std::string said = ReadAll(log);
    ASSERT_EQ(status, 0) << said;
    EXPECT_NE(said.find("autopilot: connected: "), std::string::npos) << said;
    EXPECT_NE(said.find("autopilot: local: " + home.string() + "\n"), std::string::npos)
        << "the local pane starts in the home directory, where downloads then land\n"
        << said;

    EXPECT_EQ(TreeOf(prefix), before) << "nothing was written beside the program";
    const fs::path settings = home / ".config" / "ftpquindo" / "FtpQuindo.ini";
    ASSERT_TRUE(fs::exists(settings)) << said;
    struct stat info { };
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    // Only the owner may read or write the settings file, and only the owner may enter its
    // directory.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(settings.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace quindo::testing
