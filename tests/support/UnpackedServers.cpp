/*
 * Helpers for tests that run real servers from an unpacked directory. They find that directory and
 * report the reason a test cannot run, such as a missing file or missing root privilege, as an
 * empty string when it can. They also return a log's tail for a failure message.
 */
#include "tests/support/UnpackedServers.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quindo::testing {

std::filesystem::path unpackedServers()
{
    // An unset and an empty variable are treated alike, so an empty QUINDO_SERVERS falls through
    // to the next choice.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value ? value : nullptr;
    };
    // Order: QUINDO_SERVERS, XDG_CACHE_HOME, HOME's .cache, and /.cache when HOME is unset. For
    // example, with only HOME=/home/t set, the result is /home/t/.cache/ftpquindo-servers/root.
    if (const char* dir = set("QUINDO_SERVERS"))
        return std::filesystem::path(dir) / "root";
    if (const char* dir = set("XDG_CACHE_HOME"))
        return std::filesystem::path(dir) / "ftpquindo-servers" / "root";
    const char* home = set("HOME");
    return std::filesystem::path(home ? home : "/") / ".cache" / "ftpquindo-servers" / "root";
}

std::string unpackedServerMissing(std::initializer_list<const char*> files)
{
    const auto root = unpackedServers();
    for (const char* file : files) {
        // Stops at the first missing file, so the message names one file even when several are
        // missing.
        if (!std::filesystem::exists(root / file))
            return (root / file).string() + " is missing (run tools/servers.sh)";
    }
    return {};
}

std::string endOfFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // Keeps only the last 2000 bytes: a 5000-byte log gives bytes 3000 to 4999. A missing file
    // gives an empty string.
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

std::string rootMissing(const std::string& server)
{
    // Empty when the effective user id is 0; otherwise a reason naming the server.
    return ::geteuid() == 0 ? "" : server + " switches to its users' ids: it runs only when the tests run as root";
}

}  // namespace quindo::testing
