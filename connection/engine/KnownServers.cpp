#include "connection/engine/KnownServers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "connection/api/KnownServersNotice.h"
#include "connection/engine/LineScanner.h"
#include "core/FileControl.h"
#include "core/FileDescriptor.h"

namespace quindo::engine {

namespace {

// The file may lie beside the program, where the local pane lists it: its one
// line of prose is in the program's language. Any line that starts with '#' is
// a comment, so files written with the earlier English line read as before,
// and a rewrite puts this line in place of that one, the rest byte for byte.
constexpr const char* Header =
    "# FTP Quindo: servidores con los que se ha usado cifrado (TLS) y certificados aceptados";
constexpr std::string_view EarlierHeader =
    "# FTP Quindo: servers reached with TLS and certificates accepted by the user";
// Longer than any line the program writes (a host name is at most 1024
// bytes): only this much of a line is kept in memory, and a longer line is damaged.
constexpr std::size_t MaxLine = 2048;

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

constexpr const char* OneAtATimeMark = "one-at-a-time";

// One line's fields: host, port, "tls" or "clear", certificate (maybe empty), and maybe the one-at-a-time mark.
struct Fields {
    std::string host;
    std::optional<std::uint16_t> port;
    bool valid = false;
    bool usedTls = false;
    std::string certificate;
    bool oneAtATime = false;
};

Fields readFields(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (const char c : text) {
        if (c == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    Fields result;
    result.host = fields[0];
    if (fields.size() > 1)
        result.port = parsePort(fields[1]);
    const bool marked = fields.size() == 5 && fields[4] == OneAtATimeMark;
    const bool tls = fields.size() >= 4 && fields[2] == "tls" && (fields[3].empty() || isFingerprint(fields[3]));
    // A server never reached with TLS has a line only for the mark.
    const bool clear = marked && fields[2] == "clear" && fields[3].empty();
    result.valid = (fields.size() == 4 || marked) && isStorableHost(result.host) && result.port && (tls || clear);
    if (result.valid) {
        result.usedTls = tls;
        result.certificate = fields[3];
        result.oneAtATime = marked;
    }
    return result;
}

enum class Opened { Yes, Missing, Unreadable };

// A file that is not there is a fresh start; anything else that cannot be
// opened as a regular file (a directory, a FIFO, no permission) is unreadable.
Opened openKnownFile(const std::string& path, UniqueFd& fd, std::string& why)
{
    fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT)
            return Opened::Missing;
        why = std::strerror(errno);
        return Opened::Unreadable;
    }
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return Opened::Unreadable;
    }
    return Opened::Yes;
}

// Copies bytes [from, to) of one file to another.
// How many leading bytes of the file are the earlier English first line (its
// line end stays), or 0.
std::int64_t earlierHeaderLength(int fd)
{
    char start[EarlierHeader.size() + 1];
    const auto n = ::pread(fd, start, sizeof start, 0);
    const bool earlier = n == static_cast<ssize_t>(sizeof start)
        && std::string_view(start, EarlierHeader.size()) == EarlierHeader
        && (start[EarlierHeader.size()] == '\n' || start[EarlierHeader.size()] == '\r');
    return earlier ? static_cast<std::int64_t>(EarlierHeader.size()) : 0;
}

bool copyRange(int from, int to, std::int64_t begin, std::int64_t end)
{
    char buffer[64 * 1024];
    while (begin < end) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - begin, sizeof buffer));
        const auto n = ::pread(from, buffer, want, begin);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !WriteAll(to, buffer, static_cast<std::size_t>(n)))
            return false;
        begin += n;
    }
    return true;
}

}  // namespace

KnownServers::Scan KnownServers::scan(int fd, const std::string& host, std::uint16_t port)
{
    Scan result;
    result.exists = true;
    int damaged = 0;
    const bool read = scanLines(fd, MaxLine, [&](const ScannedLine& line) {
        result.size = line.end;
        if (!line.cut && (line.text.empty() || line.text[0] == '#'))
            return;
        const Fields fields = line.cut ? Fields{} : readFields(line.text);
        const bool thisServer = fields.host == host && fields.port == port;
        if (fields.valid) {
            if (thisServer && !result.entry) {
                result.entry = Entry{fields.usedTls, fields.certificate, fields.oneAtATime};
                result.line.emplace(line.begin, line.end);
            }
            return;
        }
        ++damaged;
        // A damaged line is taken as possibly this server's unless it plainly names another one.
        const bool otherServer = !line.cut && isStorableHost(fields.host) && fields.port && !thisServer;
        if (!otherServer)
            doubt_ = true;
    });
    if (!read) {
        problem_ = "the file of known servers " + path_ + " cannot be read: " + std::strerror(errno);
        doubt_ = true;
        return result;
    }
    result.readWhole = true;
    char last = '\n';
    if (result.size > 0 && ::pread(fd, &last, 1, result.size - 1) == 1)
        result.endsWithLineEnd = last == '\n' || last == '\r';
    if (damaged > 0) {
        problem_ = "the file of known servers " + path_ + " holds " + std::to_string(damaged)
            + " damaged line(s); they are kept but not trusted";
    }
    if (result.entry)
        doubt_ = false;
    return result;
}

std::string KnownServers::distrust(int fd) const
{
    const std::size_t slash = path_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash);
    // A missing folder holds nothing to believe, and nothing can be written into it.
    const FileControl ofFolder = ControlOfPath(folder);
    if (ofFolder != FileControl::UserAlone && ofFolder != FileControl::Missing)
        return std::string(kKnownServersNotTrustedFolder) + path_ + " " + ControlWords(ofFolder)
            + std::string(kKnownServersNotTrustedEnd);
    struct stat info { };
    const FileControl ofFile = fd < 0 ? FileControl::UserAlone
        : ::fstat(fd, &info) == 0     ? ControlOf(info)
                                      : FileControl::Unknown;
    if (ofFile != FileControl::UserAlone)
        return std::string(kKnownServersNotTrustedFile) + path_ + " " + ControlWords(ofFile)
            + std::string(kKnownServersNotTrustedEnd);
    return {};
}

std::optional<KnownServers::Entry> KnownServers::find(const std::string& host, std::uint16_t port)
{
    problem_.clear();
    told_.clear();
    doubt_ = false;
    if (path_.empty())
        return std::nullopt;
    UniqueFd fd;
    std::string why;
    const Opened opened = openKnownFile(path_, fd, why);
    if (opened == Opened::Unreadable) {
        problem_ = "the file of known servers " + path_ + " cannot be read: " + why;
        doubt_ = true;
        return std::nullopt;
    }
    const std::string distrusted = distrust(fd.get());
    std::optional<Entry> entry = opened == Opened::Yes ? scan(fd.get(), host, port).entry : std::nullopt;
    if (!distrusted.empty()) {
        // Whoever could write the file could have planted an impostor's certificate there.
        if (entry)
            entry->certificate.clear();
        problem_ = told_ = distrusted;
    }
    return entry;
}

std::optional<KnownServers::Entry> KnownServers::current(const std::string& host, std::uint16_t port)
{
    // Only the caller's own find() tells the user why a file is not trusted.
    const std::string told = told_;
    auto entry = find(host, port);
    told_ = told;
    return entry;
}

bool KnownServers::rememberTls(const std::string& host, std::uint16_t port)
{
    auto entry = current(host, port).value_or(Entry{});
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
    auto entry = current(host, port).value_or(Entry{});
    entry.usedTls = true;
    entry.certificate = sha256;
    return store(host, port, entry);
}

bool KnownServers::rememberOneAtATime(const std::string& host, std::uint16_t port)
{
    auto entry = current(host, port).value_or(Entry{});
    if (entry.oneAtATime)
        return true;
    entry.oneAtATime = true;
    return store(host, port, entry);
}

// The new file is the old one byte for byte (damaged lines, comments and
// line ends included) with this server's line replaced, or added at the end.
bool KnownServers::store(const std::string& host, std::uint16_t port, const Entry& entry)
{
    problem_.clear();
    doubt_ = false;
    if (path_.empty())
        return true;
    if (!isStorableHost(host)) {
        problem_ = "a host name with blanks or control characters is not remembered";
        return false;
    }
    UniqueFd old;
    std::string why;
    Scan found;
    const Opened opened = openKnownFile(path_, old, why);
    if (opened != Opened::Unreadable) {
        if (const std::string distrusted = distrust(old.get()); !distrusted.empty()) {
            if (distrusted != told_)
                problem_ = distrusted;
            return false;
        }
    }
    switch (opened) {
    case Opened::Missing: break;
    case Opened::Unreadable:
        problem_ = "the file of known servers " + path_ + " cannot be read (" + why + "), so it is not rewritten";
        return false;
    case Opened::Yes:
        if (!MayReplace(path_)) {
            problem_ = "the file of known servers " + path_ + " is read-only, so it is not rewritten";
            return false;
        }
        found = scan(old.get(), host, port);
        if (!found.readWhole) {
            problem_ += ", so it is not rewritten";
            return false;
        }
        break;
    }
    const std::string damage = problem_;
    const std::string line = host + "\t" + std::to_string(port) + (entry.usedTls ? "\ttls\t" : "\tclear\t")
        + entry.certificate + (entry.oneAtATime ? std::string("\t") + OneAtATimeMark : "") + "\n";

    std::string temporary = path_ + ".XXXXXX";
    const UniqueFd out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out) {
        problem_ = "cannot write the file of known servers beside " + path_ + ": " + std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(out.get(), 0600) == 0;
    if (found.size == 0) {
        const std::string text = std::string(Header) + "\n" + line;
        ok = ok && WriteAll(out.get(), text.data(), text.size());
    } else {
        const auto [begin, end] = found.line.value_or(std::pair{found.size, found.size});
        const std::int64_t header = earlierHeaderLength(old.get());
        if (header > 0)
            ok = ok && WriteAll(out.get(), Header, std::strlen(Header));
        ok = ok && copyRange(old.get(), out.get(), header, begin);
        if (found.line)
            ok = ok && WriteAll(out.get(), line.data(), line.size());
        ok = ok && copyRange(old.get(), out.get(), end, found.size);
        if (!found.line) {
            const std::string text = (found.endsWithLineEnd ? "" : "\n") + line;
            ok = ok && WriteAll(out.get(), text.data(), text.size());
        }
    }
    ok = ok && ::fsync(out.get()) == 0;
    if (!ok || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        problem_ = "cannot write the file of known servers " + path_ + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    problem_ = damage;
    return true;
}

}  // namespace quindo::engine
