#pragma once

#include <optional>
#include <string>

namespace quindo::engine {

// The working directory after a successful CWD or CDUP, when it can be known
// without asking PWD; nothing when only PWD can tell.
//
// The reply's text is never read: it is free text, and servers put
// directory messages there (250-Read "/pub/README.txt" first). The path is
// worked out from the directory before, which must be absolute in the Unix
// form ("/", "/a/b"): ".." (or CDUP) goes to its parent, and a plain name
// (no '/' or '\', not "." or "..") that the last listing showed as a
// directory itself is appended. A name reached through a link, or any other
// shape, is left to PWD: the server may resolve it otherwise.
std::optional<std::string> pathAfterChange(const std::string& before, const std::string& argument,
                                           bool listedAsDirectory);

}  // namespace quindo::engine
