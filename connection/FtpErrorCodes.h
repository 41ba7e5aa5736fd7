#pragma once

#include <cstdint>

namespace quindo {

// Codes raised through OnFtpError. Anything below FirstFailure is not a failure.
namespace FtpError {
inline constexpr std::int16_t FirstFailure = 22001;

inline constexpr std::int16_t HostNotResolved = 22005;     // the host name could not be resolved
inline constexpr std::int16_t ConnectionRefused = 22007;   // TCP refused, or the greeting was 421
inline constexpr std::int16_t TimedOut = 22020;            // connect, reply or idle data time-out
inline constexpr std::int16_t LoginRefused = 22047;        // USER or PASS refused

inline constexpr std::int16_t NotConnected = 22010;        // no session, or the server closed it (421)
inline constexpr std::int16_t BadReply = 22011;            // malformed or unexpected reply
inline constexpr std::int16_t CommandRefused = 22012;      // the server answered 4xx or 5xx
inline constexpr std::int16_t DataConnectionFailed = 22013;// data connection could not be made or broke
inline constexpr std::int16_t LocalFileError = 22014;      // a local file could not be read or written
inline constexpr std::int16_t Cancelled = 22015;           // the transfer was cancelled by the user
inline constexpr std::int16_t InvalidArgument = 22016;     // CR, LF or NUL in an argument, bad port, unsafe name
}  // namespace FtpError

}  // namespace quindo
