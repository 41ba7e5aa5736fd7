#include "core/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/FileControl.h"
#include "core/FileDescriptor.h"
#include "core/TextRules.h"
#include "core/Windows1252.h"

namespace quindo {

namespace {

constexpr int kLineCount = 12;
constexpr int kPortLine = 10;

std::string PathIn(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + '/' + name;
}

// Where each value line goes; nullptr for the title, the blank line and the tags.
std::string* FieldOfLine(int line, LoginFields& fields)
{
    switch (line) {
    case 4: return &fields.host;
    case 6: return &fields.user;
    case 8: return &fields.password;
    case 10: return &fields.port;
    case 12: return &fields.remoteDir;
    default: return nullptr;
    }
}

bool IsValueLine(int line)
{
    return line >= 4 && line <= kLineCount && line % 2 == 0;
}

// The port line keeps its bytes until it is read as a number; the other values become UTF-8.
void StoreBytes(int line, std::string_view bytes, std::string& value)
{
    if (line == kPortLine) {
        value.append(bytes);
    } else {
        value += DecodeWindows1252(bytes);
    }
}

std::size_t StoredLength(int line, std::string_view bytes)
{
    return line == kPortLine ? bytes.size() : DecodeWindows1252(bytes).size();
}

void TakeLine(int line, std::string&& value, LoginFields& fields)
{
    *FieldOfLine(line, fields) = line == kPortLine ? PlainDecimal(NumericValue(value)) : std::move(value);
}

// Walks the file's lines from where it stands, up to the twelfth: onBytes(line, bytes) gets the
// bytes of a value line, in pieces, and onEnd(line) is called when a value line ends (a last
// line without a line end ends only when it holds bytes). False when a read fails.
template <typename OnBytes, typename OnEnd>
bool WalkValueLines(int fd, OnBytes&& onBytes, OnEnd&& onEnd)
{
    int line = 1;
    bool holdsBytes = false;
    bool afterCr = false;  // a LF right after a CR ends no further line
    char buffer[4096];
    while (line <= kLineCount) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0)
            break;
        const auto end = static_cast<std::size_t>(count);
        std::size_t start = 0;  // the first byte not handed on yet
        const auto handOn = [&](std::size_t upTo) {
            if (upTo > start && IsValueLine(line)) {
                onBytes(line, std::string_view(buffer + start, upTo - start));
                holdsBytes = true;
            }
        };
        for (std::size_t i = 0; i < end && line <= kLineCount; ++i) {
            const char c = buffer[i];
            if (c == '\n' && afterCr) {
                afterCr = false;
                start = i + 1;
                continue;
            }
            afterCr = c == '\r';
            if (c == '\r' || c == '\n') {
                handOn(i);
                if (IsValueLine(line))
                    onEnd(line);
                ++line;
                holdsBytes = false;
                start = i + 1;
            }
        }
        handOn(end);
    }
    if (line <= kLineCount && holdsBytes)
        onEnd(line);
    return true;
}

std::optional<std::string> FileBytes(const LoginFields& fields)
{
    const char* const tags[] = {"[HOST]", "[NOMBRE USUARIO]", "[PASSWORD]", "[PUERTO]", "[DIRECTORIO REMOTO INICIAL]"};
    const std::string values[] = {fields.host, fields.user, fields.password, SettingsNumber(NumericValue(fields.port)),
                                  fields.remoteDir};
    // "\xF3" is the one byte of "ó" in Windows-1252.
    std::string bytes = "[FTP Quindo - Archivo Inicializaci\xF3n]\r\n \r\n";
    for (int i = 0; i < 5; ++i) {
        // A line end inside a value would shift every later value when the file is read back.
        if (values[i].find_first_of("\r\n") != std::string::npos)
            return std::nullopt;
        const auto encoded = EncodeWindows1252(values[i]);
        if (!encoded)
            return std::nullopt;
        bytes += tags[i];
        bytes += "\r\n";
        bytes += *encoded;
        bytes += "\r\n";
    }
    return bytes;
}

// Makes the rename itself durable; the new file is in place already, so a failure here changes
// nothing the caller could act on.
void SyncDirectory(const std::string& dir)
{
    UniqueFd directory(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory)
        ::fsync(directory.get());
}

}  // namespace

// Two passes: the first measures each value, the second fills it into a string of exactly that
// size. Built in one pass, a long line took about 3.3 times its length (its bytes, their decoded
// copy and the slack of growing strings).
bool ReadSettingsFile(const std::string& dir, LoginFields& fields)
{
    UniqueFd file(::open(PathIn(dir, kSettingsFileName).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return false;

    std::size_t lengths[kLineCount + 1] = {};
    // A read failure here comes back in the second pass, which fills the lines read before it.
    WalkValueLines(
        file.get(), [&](int line, std::string_view bytes) { lengths[line] += StoredLength(line, bytes); }, [](int) {});
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    std::string value;
    return WalkValueLines(
        file.get(),
        [&](int line, std::string_view bytes) {
            if (value.empty())
                value.reserve(lengths[line]);
            StoreBytes(line, bytes, value);
        },
        [&](int line) {
            TakeLine(line, std::move(value), fields);
            value = std::string();
        });
}

bool SaveSettingsFile(const std::string& dir, const LoginFields& fields)
{
    const auto bytes = FileBytes(fields);
    if (!bytes || !MayReplace(PathIn(dir, kSettingsFileName)))
        return false;

    std::string temporary = PathIn(dir, std::string(".") + kSettingsFileName + ".XXXXXX");
    // mkostemp creates the file owner-only; fchmod makes that hold under any umask.
    UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file)
        return false;
    const bool written = ::fchmod(file.get(), S_IRUSR | S_IWUSR) == 0
        && WriteAll(file.get(), bytes->data(), bytes->size()) && ::fsync(file.get()) == 0;
    const bool closed = ::close(file.release()) == 0;  // a delayed write error shows up here
    if (!written || !closed || std::rename(temporary.c_str(), PathIn(dir, kSettingsFileName).c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncDirectory(dir);
    return true;
}

}  // namespace quindo
