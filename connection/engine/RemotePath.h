#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quindo::engine {

// The working directory after a successful CWD or CDUP, when it can be known
// without asking PWD; nothing when only PWD can tell.
//
// A reply that names the directory in quotes, absolute, is taken as it is.
// Otherwise it is worked out from the directory before, which must be
// absolute in the Unix form ("/", "/a/b"): ".." (or CDUP) goes to its parent,
// and a plain name (no '/' or '\', not "." or "..") that the last listing
// showed as a directory itself is appended. A name reached through a link,
// or any other shape, is left to PWD: the server may resolve it otherwise.
std::optional<std::string> pathAfterChange(const std::string& before, const std::string& argument,
                                           bool listedAsDirectory, std::string_view replyText);

}  // namespace quindo::engine
