#include "connection/engine/KnownServers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quindo::engine {

namespace {

// The file lies beside the program, where the local pane lists it: its one
// line of prose is in the program's language. Any line that starts with '#' is
// a comment, so files written with the earlier English line read as before.
constexpr const char* Header =
    "# FTP Quindo: servidores con los que se ha usado cifrado (TLS) y certificados aceptados";
// A file this large was not written by the program.
constexpr std::streamsize MaxFileSize = 1 << 20;

bool isFingerprint(const std::string& text)
{
    if (text.size() != 32 * 3 - 1)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = i % 3 == 2 ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok)
            return false;
    }
    return true;
}

bool isStorableHost(const std::string& host)
{
    if (host.empty() || host.size() > 1024)
        return false;
    for (const unsigned char c : host) {
        if (c <= ' ' || c == 0x7f)
            return false;
    }
    return true;
}

std::optional<std::uint16_t> parsePort(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int port = std::stoi(text);
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

}  // namespace

std::vector<KnownServers::Line> KnownServers::load()
{
    problem_.clear();
    std::vector<Line> lines;
    if (path_.empty())
        return lines;
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return lines;  // not there yet
    in.seekg(0, std::ios::end);
    if (in.tellg() > MaxFileSize) {
        problem_ = "the file of known servers " + path_ + " is too large and was ignored";
        return lines;
    }
    in.seekg(0);
    std::string text;
    int damaged = 0;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream fields(text);
        std::string host, port, tls, certificate, extra;
        std::getline(fields, host, '\t');
        std::getline(fields, port, '\t');
        std::getline(fields, tls, '\t');
        std::getline(fields, certificate, '\t');
        const bool more = static_cast<bool>(std::getline(fields, extra));
        const auto number = parsePort(port);
        if (more || !isStorableHost(host) || !number || tls != "tls"
            || !(certificate.empty() || isFingerprint(certificate))) {
            ++damaged;
            continue;
        }
        lines.push_back(Line{host, *number, Entry{true, certificate}});
    }
    if (damaged > 0) {
        problem_ = "the file of known servers " + path_ + " holds " + std::to_string(damaged)
            + " damaged line(s); they were ignored";
    }
    return lines;
}

std::optional<KnownServers::Entry> KnownServers::find(const std::string& host, std::uint16_t port)
{
    for (const auto& line : load()) {
        if (line.host == host && line.port == port)
            return line.entry;
    }
    return std::nullopt;
}

bool KnownServers::rememberTls(const std::string& host, std::uint16_t port)
{
    auto entry = find(host, port).value_or(Entry{});
    if (entry.usedTls)
        return true;
    entry.usedTls = true;
    return store(host, port, entry);
}

bool KnownServers::rememberCertificate(const std::string& host, std::uint16_t port, const std::string& sha256)
{
    if (!isFingerprint(sha256)) {
        problem_ = "not a SHA-256 fingerprint: " + sha256;
        return false;
    }
    return store(host, port, Entry{true, sha256});
}

bool KnownServers::store(const std::string& host, std::uint16_t port, const Entry& entry)
{
    if (path_.empty())
        return true;
    if (!isStorableHost(host)) {
        problem_ = "a host name with blanks or control characters is not remembered";
        return false;
    }
    auto lines = load();
    const std::string damage = problem_;
    bool replaced = false;
    for (auto& line : lines) {
        if (line.host == host && line.port == port) {
            line.entry = entry;
            replaced = true;
        }
    }
    if (!replaced)
        lines.push_back(Line{host, port, entry});

    std::string text = std::string(Header) + "\n";
    for (const auto& line : lines) {
        text += line.host + "\t" + std::to_string(line.port) + "\ttls\t" + line.entry.certificate + "\n";
    }

    std::string temporary = path_ + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        problem_ = "cannot write the file of known servers beside " + path_ + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        problem_ = "cannot write the file of known servers " + path_ + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    problem_ = damage;
    return true;
}

}  // namespace quindo::engine
