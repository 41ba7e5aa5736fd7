/*
 * Judges whether a file is the effective user's alone: owner first, then world write, then group
 * write unless the group is the user's private one, found through reentrant passwd and group
 * lookups. ControlOfPath judges a link's owner before what it points at; MayReplace tells whether
 * an existing file may be overwritten.
 */
#include "core/FileControl.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace quindo {

namespace {

// Calls lookup(buffer) with a buffer that grows while the lookup says ERANGE.
template <typename Lookup>
bool LookUp(Lookup&& lookup)
{
    // Tries 4096, 16384, 65536, 262144 and 1048576 bytes; still ERANGE after that counts as
    // failure.
    for (std::size_t size = 4096; size <= (1u << 20); size *= 4) {
        std::vector<char> buffer(size);
        const int result = lookup(buffer);
        // Any other result ends the search: 0 succeeds, other codes fail.
        if (result != ERANGE)
            return result == 0;
    }
    return false;
}

bool IsPrivateGroupOfUser(gid_t gid, uid_t uid)
{
    passwd user{};
    passwd* userFound = nullptr;
    group entry{};
    group* groupFound = nullptr;
    std::string name;
    const bool knownUser = LookUp([&](std::vector<char>& buffer) {
        const int result = ::getpwuid_r(uid, &user, buffer.data(), buffer.size(), &userFound);
        if (result == 0 && userFound)
            name = user.pw_name;
        return result;
    });
    // A group other than the user's primary group is never taken as private.
    if (!knownUser || !userFound || user.pw_gid != gid)
        return false;
    bool onlyTheUser = false;
    LookUp([&](std::vector<char>& buffer) {
        const int result = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &groupFound);
        // Private only when named after the user and listing no member but the user; an empty
        // member list also qualifies.
        if (result == 0 && groupFound && name == entry.gr_name) {
            onlyTheUser = true;
            for (char** member = entry.gr_mem; member && *member; ++member)
                onlyTheUser = onlyTheUser && name == *member;
        }
        return result;
    });
    return onlyTheUser;
}

}  // namespace

FileControl ControlOf(const struct stat& info)
{
    const uid_t user = ::geteuid();
    if (info.st_uid != user)
        return FileControl::OtherOwner;
    if ((info.st_mode & S_IWOTH) != 0)
        return FileControl::OthersCanWrite;
    // A group write bit counts only for a group with others in it.
    if ((info.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOfUser(info.st_gid, user))
        return FileControl::OthersCanWrite;
    return FileControl::UserAlone;
}

FileControl ControlOfPath(const std::string& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? FileControl::Missing : FileControl::Unknown;
    // Whoever owns the link may point it elsewhere at any time.
    if (S_ISLNK(info.st_mode)) {
        if (info.st_uid != ::geteuid())
            return FileControl::OtherOwner;
        // stat follows the link, so a dangling link is Missing.
        if (::stat(path.c_str(), &info) != 0)
            return errno == ENOENT ? FileControl::Missing : FileControl::Unknown;
    }
    return ControlOf(info);
}

const char* ControlWords(FileControl control)
{
    switch (control) {
    case FileControl::UserAlone: return "is the user's alone";
    case FileControl::Missing: return "does not exist";
    case FileControl::OtherOwner: return "belongs to another user";
    case FileControl::OthersCanWrite: return "can be written by other users";
    case FileControl::Unknown: return "cannot be examined";
    }
    // Reached only for a value outside the enum.
    return "";
}

bool MayReplace(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    // Both a write bit and effective write access are needed: faccessat alone would let root
    // replace a read-only file.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0
        && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace quindo
