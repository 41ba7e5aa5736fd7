#pragma once

// "FtpQuindo.ini": the last connection values of the login dialog, twelve lines ended by CR LF in
// Windows-1252. Values sit at fixed lines (4 host, 6 user, 8 password, 10 port, 12 remote
// directory); the other lines hold a title, a space and bracketed tags that only help a person
// reading the file: the reader finds values by position alone.

#include <string>

namespace quindo {

inline constexpr const char* kSettingsFileName = "FtpQuindo.ini";

// The five text fields of the login dialog, in UTF-8.
struct LoginFields {
    std::string host;
    std::string user;
    std::string password;
    std::string port;
    std::string remoteDir;
};

// Reads dir/FtpQuindo.ini into the fields by line position. A line ends at CR, CR LF or a bare
// LF (a field is one line of a text box, so it never holds a LF, and a file saved by a Linux
// editor reads the same). The port line becomes its numeric value in plain decimal ("0" when it
// holds no number); a field whose line is missing keeps its value; lines past the twelfth are
// not read. False when the file cannot be opened or read; lines read before a failure have
// already filled their fields.
bool ReadSettingsFile(const std::string& dir, LoginFields& fields);

// Writes the twelve lines to a new owner-only (0600) file in dir and renames it over
// dir/FtpQuindo.ini once it is complete and flushed to disk. False when a field holds a CR, a LF
// or a character Windows-1252 cannot hold, when the old file is one the user cannot write or made
// read-only (the rename would override that decision), or any step fails; the old file is then
// left as it was and no temporary file is left behind.
bool SaveSettingsFile(const std::string& dir, const LoginFields& fields);

}  // namespace quindo
