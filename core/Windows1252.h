#pragma once

// Windows-1252 stands for the 8-bit code page of the settings file; names from an FTP server
// may come in it or in UTF-8. Text inside the program is UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace quindo {

bool IsValidUtf8(std::string_view bytes);

// The UTF-8 text in Windows-1252, or nothing when the text is not valid UTF-8 or holds a
// character Windows-1252 has no byte for. U+0081, U+008D, U+008F, U+0090 and U+009D give the
// bytes of the same value, so that every byte survives a decode and encode.
std::optional<std::string> EncodeWindows1252(std::string_view utf8);

// Every byte decoded to UTF-8; the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the control characters of the same value.
std::string DecodeWindows1252(std::string_view bytes);

// How a name from the server is shown: its bytes as they are when they are valid UTF-8,
// else decoded as Windows-1252. The name itself keeps its bytes for use with the server.
std::string DisplayName(std::string_view bytes);

}  // namespace quindo
