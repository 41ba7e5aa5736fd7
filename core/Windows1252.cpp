/*
 * Converts text between UTF-8 and Windows-1252. NextCodePoint reads and checks one UTF-8 sequence,
 * ByteFor turns a code point into its single byte, and AppendUtf8 writes a code point back as
 * UTF-8. The 32-entry table serves both ByteFor and DecodeWindows1252, so a decode followed by an
 * encode gives back the same bytes. DisplayName keeps valid UTF-8 as it is and decodes anything
 * else.
 */
#include "core/Windows1252.h"

namespace quindo {

namespace {

// Code points of the bytes 0x80 to 0x9F; the other bytes stand for the code point of their value.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// Code points below 0x80 and from 0xA0 to 0xFF are their own byte, so U+00E9 gives 0xE9. Any other
// code point is searched for in the table, and one it lacks gives nothing.
std::optional<unsigned char> ByteFor(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<unsigned char>(codePoint);
    for (unsigned i = 0; i < 32; ++i)
        if (kHighControls[i] == codePoint)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// Reads one UTF-8 sequence at bytes[i] and moves i past it; nothing for a malformed, overlong,
// surrogate or out-of-range sequence.
std::optional<char32_t> NextCodePoint(std::string_view bytes, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    char32_t codePoint;
    char32_t smallest;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // The lead byte fixes the length, so a sequence cut short by the end of the text is rejected
    // before any byte past the end is read.
    if (bytes.size() - i < length)
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Rejects overlong forms and UTF-16 surrogates. C1 81 decodes to 0x41, which is below the
    // two-byte minimum of 0x80.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    // i moves only on success, so a caller stops at the offending sequence.
    i += length;
    return codePoint;
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {  // every Windows-1252 character lies in the basic plane
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();)
        if (!NextCodePoint(bytes, i))
            return false;
    return true;
}

std::optional<std::string> EncodeWindows1252(std::string_view utf8)
{
    std::string out;
    // Each UTF-8 sequence yields exactly one byte, so the output is never longer than the input.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto codePoint = NextCodePoint(utf8, i);
        if (!codePoint)
            return std::nullopt;
        const auto byte = ByteFor(*codePoint);
        if (!byte)
            return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

std::string DecodeWindows1252(std::string_view bytes)
{
    std::string out;
    // Reserves room for two UTF-8 bytes per input byte. Table entries above 0x7FF take three
    // bytes, and the string then grows past the reservation.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes 0x80 to 0x9F go through the table; every other byte is taken as its own code
        // point.
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t{byte});
    }
    return out;
}

std::string DisplayName(std::string_view bytes)
{
    // A Windows-1252 name whose high bytes happen to form valid UTF-8 sequences passes this test
    // and is shown as UTF-8.
    return IsValidUtf8(bytes) ? std::string(bytes) : DecodeWindows1252(bytes);
}

}  // namespace quindo
