/*
 * Checks a command argument before it is sent and a server-given name before it becomes a local
 * file.
 */
#include "connection/engine/NameRules.h"

namespace quindo::engine {

bool isSendableArgument(std::string_view argument)
{
    // The explicit length 3 keeps the NUL in the set; the literal alone would end at it.
    return argument.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool isSafeLocalName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace quindo::engine
