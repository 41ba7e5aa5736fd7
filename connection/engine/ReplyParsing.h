#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindo::engine {

// Readers of the reply texts the session relies on. Each takes the reply's
// text as ReplyReader kept it and returns nothing when the text is not
// what the reply should hold.

// 229 "Entering Extended Passive Mode (|||6446|)" (RFC 2428 3): the port only.
std::optional<std::uint16_t> parseEpsvPort(std::string_view text);

// 227 "... (h1,h2,h3,h4,p1,p2)" (RFC 959 4.1.2): the six numbers are found
// anywhere in the text; the host part is checked but not returned, because
// the data connection always goes to the control connection's peer.
std::optional<std::uint16_t> parsePasvPort(std::string_view text);

// 257 "\"/a \"\"quoted\"\" dir\" is current" (RFC 959 appendix II).
std::optional<std::string> parsePwdPath(std::string_view text);

// 213 "12345" (RFC 3659 4).
std::optional<std::int64_t> parseSizeReply(std::string_view text);

// 213 "20261214035400" or "20261214035400.123" (RFC 3659 3): the time as the server wrote it.
std::optional<std::string> parseMdtmReply(std::string_view text);

// 150 "Opening BINARY mode data connection for x (12345 bytes)."
std::optional<std::int64_t> parseSizeIn150(std::string_view text);

// 211 FEAT reply (RFC 2389 3.2) lists a "UTF8" feature line.
bool featOffersUtf8(std::string_view text);

// 211 FEAT reply lists a feature line for this command ("AUTH TLS" for AUTH).
bool featListsCommand(std::string_view text, std::string_view command);

}  // namespace quindo::engine
