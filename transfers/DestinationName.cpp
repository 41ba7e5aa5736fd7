/*
 * Returns the name unchanged unless lower case is asked for, then lowers it by Unicode rules or,
 * for non-UTF-8 bytes, only ASCII A–Z.
 */
#include "transfers/DestinationName.h"

#include <algorithm>

#include <QString>

#include "core/Windows1252.h"

namespace quindo {

std::string DestinationName(const std::string& name, bool lowerCase)
{
    if (!lowerCase)
        return name;
    if (IsValidUtf8(name))
        return QString::fromStdString(name).toLower().toStdString();
    std::string lowered = name;
    // For example, the byte 'Q' becomes 'q', while every byte of 0x80 or above is left unchanged.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
}

}  // namespace quindo
