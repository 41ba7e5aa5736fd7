#pragma once

// Whether a file or folder of the program's own is the user's alone, judged as ssh judges its
// own files. One that another user owns or can write is neither believed nor written into: that
// user could have planted anything in it (a certificate answer, settings that send the password
// elsewhere), or could read what is written there.

#include <sys/stat.h>

#include <string>

namespace quindo {

enum class FileControl {
    UserAlone,       // the user owns it and no one else may write it
    Missing,         // nothing there: nothing to believe, and it may be made
    OtherOwner,      // another user owns it, or the link that stands for it
    OthersCanWrite,  // everyone, or a group with other members, may write it
    Unknown,         // it cannot be examined
};

// For the effective user. A group write bit is harmless only on the user's own private group (the
// group of the user's name with no other member), the group Debian makes for each user.
FileControl ControlOf(const struct stat& info);

// The path as it is reached: a link is judged by its owner, then what it points at as above.
FileControl ControlOfPath(const std::string& path);

// A few English words for a trace: "belongs to another user", ...
const char* ControlWords(FileControl control);

// False when path names a file the user cannot write, or one whose mode lets no one write it:
// the user made it read-only, and a replacement must not override that (not even for root).
// True when nothing is there.
bool MayReplace(const std::string& path);

}  // namespace quindo
