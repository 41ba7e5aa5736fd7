#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quindo::engine {

// The servers reached with TLS and the certificates the user accepted, one
// line per server in a small file beside the settings file: created
// owner-only (0600) and rewritten through a temporary file renamed over it, so
// that it is never half written. A damaged line is skipped with a notice
// (problem()), never trusted and never fatal.
class KnownServers {
public:
    // An empty path remembers nothing.
    explicit KnownServers(std::string path = {}) : path_(std::move(path)) { }

    struct Entry {
        bool usedTls = false;
        std::string certificate;  // SHA-256 fingerprint the user accepted; empty when none
    };

    // Reads the file afresh, so that two running copies of the program see each other's answers.
    std::optional<Entry> find(const std::string& host, std::uint16_t port);
    // False (with problem() set) when the file cannot be written.
    bool rememberTls(const std::string& host, std::uint16_t port);
    bool rememberCertificate(const std::string& host, std::uint16_t port, const std::string& sha256);

    // Why the file was (partly) ignored or not written; cleared by each call.
    const std::string& problem() const { return problem_; }
    const std::string& path() const { return path_; }

private:
    struct Line {
        std::string host;
        std::uint16_t port = 0;
        Entry entry;
    };
    std::vector<Line> load();
    bool store(const std::string& host, std::uint16_t port, const Entry& entry);

    std::string path_;
    std::string problem_;
};

}  // namespace quindo::engine
