// Name decoding on any bytes: what is shown is always valid UTF-8, every byte
// survives a decode and an encode, and valid UTF-8 is shown as it is.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/Windows1252.h"

using namespace quindo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto decoded = DecodeWindows1252(bytes);
    if (!IsValidUtf8(decoded))
        __builtin_trap();
    const auto encoded = EncodeWindows1252(decoded);
    if (!encoded || *encoded != bytes)
        __builtin_trap();
    const auto shown = DisplayName(bytes);
    if (!IsValidUtf8(shown))
        __builtin_trap();
    if (IsValidUtf8(bytes)) {
        if (shown != bytes)
            __builtin_trap();
        if (const auto back = EncodeWindows1252(bytes); back && DecodeWindows1252(*back) != bytes)
            __builtin_trap();
    }
    return 0;
}
