#pragma once

#include <cstdint>

namespace quindo {

// Codes raised through OnFtpError. Anything below FirstFailure is not a failure.
// The first four are the ones the login dialog tells apart after Connect().
namespace FtpError {
inline constexpr std::int16_t FirstFailure = 22001;

inline constexpr std::int16_t HostNotResolved = 22005;    // the host name could not be resolved
inline constexpr std::int16_t ConnectionRefused = 22007;  // TCP refused, or the server refused service (421 or no 220)
inline constexpr std::int16_t TimedOut = 22020;      // connect, reply or idle data time-out; the text names the step
inline constexpr std::int16_t LoginRefused = 22047;  // USER, PASS or ACCT refused

inline constexpr std::int16_t NotConnected = 22010;    // no session, or the server ended it (421, closed connection)
inline constexpr std::int16_t BadReply = 22011;        // a reply that is malformed or makes no sense at this step
inline constexpr std::int16_t CommandRefused = 22012;  // the server answered a command with 4xx or 5xx
inline constexpr std::int16_t DataConnectionFailed =
    22013;                                              // the data connection could not be made, broke, or came short
inline constexpr std::int16_t LocalFileError = 22014;   // a local file could not be opened, read, written or renamed
inline constexpr std::int16_t Cancelled = 22015;        // the transfer was stopped by CancelStepOne/CancelStepTwo
inline constexpr std::int16_t InvalidArgument = 22016;  // CR, LF or NUL in an argument, bad port, unsafe local name
inline constexpr std::int16_t Busy = 22017;             // called while another operation of the component is running
inline constexpr std::int16_t ListingTooLong = 22018;   // a listing went on past its bounds; the rest was not read

// Encrypted sessions (explicit TLS, RFC 4217): each refusal ends the attempt
// before anything more is sent, the password included.
inline constexpr std::int16_t TlsHandshakeFailed = 22001;  // the TLS handshake failed (control or data connection)
inline constexpr std::int16_t CertificateRefused =
    22002;  // the server's certificate could not be verified and was not trusted
inline constexpr std::int16_t DowngradeRefused =
    22003;  // a server reached with TLS before offers none now, and that was not accepted
inline constexpr std::int16_t TlsTimedOut = 22004;  // the server stopped answering in the middle of a TLS handshake
}  // namespace FtpError

}  // namespace quindo
