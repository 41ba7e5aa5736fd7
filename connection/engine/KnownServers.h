#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quindo::engine {

// The servers reached with TLS and the certificates the user accepted, one
// line per server in a small file beside the settings file, and the servers
// that take one command at a time. A line reads "host<TAB>port<TAB>tls<TAB>
// fingerprint", the fingerprint maybe empty; "clear" in place of "tls" (with
// no fingerprint) for a server never reached with TLS; and a fifth field
// "one-at-a-time" for a server that drops commands sent with others. Created
// owner-only (0600) and rewritten through a temporary file renamed over it, so
// that it is never half written. Read whatever its line ends and however
// large, in bounded memory. A line that cannot be read is never trusted and
// never dropped: a rewrite keeps it byte for byte, and a file that cannot be
// read whole is not rewritten at all.
//
// A file, or a folder holding it, that another user owns or can write is
// not the user's word (like ssh with its own files): its certificates are
// not trusted, so the question is asked; its servers reached with TLS still
// count, so nothing gets weaker because of it; and it is not rewritten.
class KnownServers {
public:
    // The problem() of such a file reads as connection/api/KnownServersNotice.h says.
    // An empty path remembers nothing.
    explicit KnownServers(std::string path = {}) : path_(std::move(path)) { }

    struct Entry {
        bool usedTls = false;
        std::string certificate;  // SHA-256 fingerprint the user accepted; empty when none
        bool oneAtATime = false;  // the server drops commands sent in one write with another
    };

    // Reads the file afresh, so that two running copies of the program see each other's answers.
    // A file the user does not control alone gives no certificate, and problem() says why.
    std::optional<Entry> find(const std::string& host, std::uint16_t port);
    // After find(): true when the file may say more about that server than
    // find() could read (the file, or a line that may be this server's, could
    // not be read). The server must then be treated as one reached with TLS.
    bool inDoubt() const { return doubt_; }
    // False (with problem() set) when the file cannot be written, or cannot be read whole, or was
    // made read-only. False too when the user does not control it alone; problem() then stays
    // empty if the last find() told that already.
    bool rememberTls(const std::string& host, std::uint16_t port);
    bool rememberCertificate(const std::string& host, std::uint16_t port, const std::string& sha256);
    bool rememberOneAtATime(const std::string& host, std::uint16_t port);

    // Why the file was (partly) not trusted or not written; cleared by each call.
    const std::string& problem() const { return problem_; }
    const std::string& path() const { return path_; }

private:
    // What one reading of the file found about one server.
    struct Scan {
        bool exists = false;
        bool readWhole = false;
        std::optional<Entry> entry;
        // The byte range of the first line about this server (the one find()
        // reads), replaced on a rewrite; a later duplicate is never read and stays.
        std::optional<std::pair<std::int64_t, std::int64_t>> line;
        std::int64_t size = 0;
        bool endsWithLineEnd = true;
    };
    Scan scan(int fd, const std::string& host, std::uint16_t port);
    // Empty when the user alone controls the file (fd, or none when it is missing) and its folder.
    std::string distrust(int fd) const;
    // find() for a rewrite: what the caller's own find() told stays told.
    std::optional<Entry> current(const std::string& host, std::uint16_t port);
    bool store(const std::string& host, std::uint16_t port, const Entry& entry);

    std::string path_;
    std::string problem_;
    std::string told_;  // the distrust the last find() gave as its problem
    bool doubt_ = false;
};

}  // namespace quindo::engine
