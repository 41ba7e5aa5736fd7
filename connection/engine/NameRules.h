#pragma once

#include <string_view>

namespace quindo::engine {

// CR, LF or NUL inside a command argument would end the command early or
// smuggle in a second one (RFC 959 5.3), so such arguments are never sent.
bool isSendableArgument(std::string_view argument);

// A name taken from the server may only become a file in the current local
// directory: not empty, no '/', not "." or "..", no NUL.
bool isSafeLocalName(std::string_view name);

}  // namespace quindo::engine
