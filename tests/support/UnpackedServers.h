#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace quindo::testing {

// Where tools/servers.sh unpacked the servers that are not installed
// (ProFTPD, Pure-FTPd, inetutils ftpd): the root of their Debian packages'
// files, found as the script finds it ($QUINDO_SERVERS, else
// $XDG_CACHE_HOME/ftpquindo-servers, else ~/.cache/ftpquindo-servers).
std::filesystem::path unpackedServers();

// Empty when every file of `files` (paths inside the packages, e.g.
// "usr/sbin/proftpd") is there; otherwise why not (for GTEST_SKIP).
std::string unpackedServerMissing(std::initializer_list<const char*> files);

// The last lines of a server's log, for the reason it did not start.
std::string endOfFile(const std::filesystem::path& file);

// The servers switch to their users' ids, which takes root: their virtual
// users are nobody (and nogroup), who owns the served directory.
constexpr unsigned VirtualUserId = 65534;
// Empty as root, otherwise why a server cannot run (for GTEST_SKIP).
std::string rootMissing(const std::string& server);

}  // namespace quindo::testing
