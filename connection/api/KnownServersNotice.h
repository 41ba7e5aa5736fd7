#pragma once

#include <string_view>

namespace quindo {

// The notice the component passes on when the file of known servers, or its folder, is not the
// user's alone: a subject, the file's or folder's path, the words of ControlWords()
// (core/FileControl.h), then kKnownServersNotTrustedEnd. The window reads it back to say why in
// its own words.
inline constexpr std::string_view kKnownServersNotTrustedFile = "the file of known servers ";
inline constexpr std::string_view kKnownServersNotTrustedFolder = "the folder of the file of known servers ";
inline constexpr std::string_view kKnownServersNotTrustedEnd =
    "; its certificates are not trusted and it is not rewritten";

}  // namespace quindo
