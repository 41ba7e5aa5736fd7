// The readers of reply texts (EPSV, PASV, PWD, SIZE, the size in a 150 reply,
// FEAT) on any text: no fault, and whatever they return is in range.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "connection/engine/ReplyParsing.h"

using namespace quindo::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto port = parseEpsvPort(text); port && *port == 0)
        __builtin_trap();
    if (const auto port = parsePasvPort(text); port && *port == 0)
        __builtin_trap();
    if (const auto path = parsePwdPath(text); path && path->size() > text.size())
        __builtin_trap();
    if (const auto bytes = parseSizeReply(text); bytes && *bytes < 0)
        __builtin_trap();
    if (const auto bytes = parseSizeIn150(text); bytes && *bytes < 0)
        __builtin_trap();
    featOffersUtf8(text);
    return 0;
}
