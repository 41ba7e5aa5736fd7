#pragma once

#include <string>

namespace quindo {

// The name a transferred file is written under: the source's name, in lower
// case when the user asked for lower-case names. Names are bytes; a name in
// UTF-8 is lowered letter by letter ("Ñ" too), any other keeps its non-ASCII
// bytes as they are, so that it still names the same file.
std::string DestinationName(const std::string& name, bool lowerCase);

}  // namespace quindo
