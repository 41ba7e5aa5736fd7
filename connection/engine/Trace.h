#pragma once

#include <string>
#include <string_view>

namespace quindo::engine {

// The dialogue with the server, written to a file a user can send when a
// server misbehaves (FTPQUINDO_TRACE, ftp_bench --trace): commands, replies,
// the TLS handshake, data connections, state changes and new logins, each
// line with the local time to the millisecond. One file for the process;
// while none is open every call costs one relaxed atomic load.
//
// A password never reaches the file: the argument of PASS (and of ACCT) is
// written as "****".
namespace trace {

// Opens path for the trace (emptied, made owner-only: it names users, hosts and
// files); false when it cannot be opened.
bool start(const std::string& path);
// Closes the file; later calls write nothing.
void stop();
bool on();

// Every line of wire (one or more command lines as sent) as "> COMMAND".
void sent(std::string_view wire);
// Every line of a reply as "< LINE".
void received(std::string_view replyText);
// One event as "* what: detail" (tls, data, state, login).
void note(std::string_view what, std::string_view detail);

// The command as the trace shows it: PASS and ACCT keep their verb only.
std::string shownCommand(std::string_view line);

}  // namespace trace

}  // namespace quindo::engine
