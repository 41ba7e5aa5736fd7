#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace quindo::engine {

// Explicit TLS (RFC 4217): Auto encrypts whenever the server offers it,
// Require refuses a server that does not, Off never asks. Port 990 is
// implicit TLS (TLS from the first byte) under Auto and Require.
enum class TlsMode { Auto, Require, Off };

// Time limits and bounds of one session. The defaults suit real servers; tests shorten them.
struct FtpSettings {
    std::chrono::milliseconds connectTimeout{30000};   // TCP connect, control or data
    std::chrono::milliseconds replyTimeout{30000};     // from a command to its complete reply
    std::chrono::milliseconds dataIdleTimeout{30000};  // a data connection that moves no byte
    // Replies after ABOR; past it the session is closed. A cancel cuts it to half a second.
    std::chrono::milliseconds abortTimeout{5000};
    // While a call runs, the calling thread runs the program's event hook at most this often.
    std::chrono::milliseconds hookInterval{10};

    TlsMode tlsMode = TlsMode::Auto;
    // A PEM file of certificates trusted on top of the system's store; empty for none.
    std::string extraTrustFile;

    // One listing is read up to here and fails past it, since the remote pane
    // keeps every name: twice the largest directory measured, a million names
    // in lines of 79 bytes, which the pane shows in under 150 MiB.
    std::size_t maxListingLines = 2'000'000;
    std::size_t maxListingBytes = 128 * 1024 * 1024;
};

}  // namespace quindo::engine
