#include "core/SettingsFile.h"

#include "core/TextRules.h"
#include "core/Windows1252.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace quindo {

namespace {

constexpr int LineCount = 12;

// Closes its descriptor on every path out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, reporting a failure (a delayed write error shows up here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string PathIn(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + '/' + name;
}

// Where each value line goes; nullptr for the title, the blank line and the tags.
std::string* FieldOfLine(int line, LoginFields& fields) {
    switch (line) {
    case 4: return &fields.host;
    case 6: return &fields.user;
    case 8: return &fields.password;
    case 10: return &fields.port;
    case 12: return &fields.remoteDir;
    default: return nullptr;
    }
}

void TakeLine(int line, const std::string& bytes, LoginFields& fields) {
    std::string* field = FieldOfLine(line, fields);
    if (!field) return;
    *field = line == 10 ? PlainDecimal(NumericValue(bytes)) : DecodeWindows1252(bytes);
}

bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<std::string> FileBytes(const LoginFields& fields) {
    const char* const tags[] = {"[HOST]", "[NOMBRE USUARIO]", "[PASSWORD]", "[PUERTO]",
                                "[DIRECTORIO REMOTO INICIAL]"};
    const std::string values[] = {fields.host, fields.user, fields.password,
                                  SettingsNumber(NumericValue(fields.port)), fields.remoteDir};
    // "\xF3" is the one byte of "ó" in Windows-1252.
    std::string bytes = "[FTP Quindo - Archivo Inicializaci\xF3n]\r\n \r\n";
    for (int i = 0; i < 5; ++i) {
        // A line end inside a value would shift every later value when the file is read back.
        if (values[i].find_first_of("\r\n") != std::string::npos) return std::nullopt;
        const auto encoded = EncodeWindows1252(values[i]);
        if (!encoded) return std::nullopt;
        bytes += tags[i];
        bytes += "\r\n";
        bytes += *encoded;
        bytes += "\r\n";
    }
    return bytes;
}

// Makes the rename itself durable; the new file is in place already, so a failure here changes
// nothing the caller could act on.
void SyncDirectory(const std::string& dir) {
    FileDescriptor directory(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) ::fsync(directory.get());
}

}  // namespace

bool ReadSettingsFile(const std::string& dir, LoginFields& fields) {
    FileDescriptor file(::open(PathIn(dir, SettingsFileName).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return false;

    int line = 1;
    std::string current;
    bool afterCr = false;  // a LF right after a CR ends no further line
    char buffer[4096];
    while (line <= LineCount) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 0) break;
        for (ssize_t i = 0; i < count && line <= LineCount; ++i) {
            const char c = buffer[i];
            if (c == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = c == '\r';
            if (c == '\r' || c == '\n') {
                TakeLine(line++, current, fields);
                current.clear();
            } else if (FieldOfLine(line, fields)) {
                current += c;
            }
        }
    }
    // A last line without a line end still counts.
    if (line <= LineCount && !current.empty()) TakeLine(line, current, fields);
    return true;
}

bool SaveSettingsFile(const std::string& dir, const LoginFields& fields) {
    const auto bytes = FileBytes(fields);
    if (!bytes) return false;

    std::string temporary = PathIn(dir, std::string(".") + SettingsFileName + ".XXXXXX");
    // mkostemp creates the file owner-only; fchmod makes that hold under any umask.
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) return false;
    const bool written = ::fchmod(file.get(), S_IRUSR | S_IWUSR) == 0 && WriteAll(file.get(), *bytes) &&
                         ::fsync(file.get()) == 0;
    const bool closed = file.close();
    if (!written || !closed || std::rename(temporary.c_str(), PathIn(dir, SettingsFileName).c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncDirectory(dir);
    return true;
}

}  // namespace quindo
