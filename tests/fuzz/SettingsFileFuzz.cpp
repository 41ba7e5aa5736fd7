// The settings-file reader on any file: it reads the same fields as a plain
// reference reader that splits the whole file into lines at once, whatever the
// line ends and the bytes, and every field it fills is valid UTF-8.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/SettingsFile.h"
#include "core/TextRules.h"
#include "core/Windows1252.h"
#include "tests/fuzz/ScratchDirectory.h"

using namespace quindo;

namespace {

// Lines end at CR LF, CR or LF; a last line without a line end counts when it holds bytes.
std::vector<std::string_view> linesOf(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines.push_back(bytes.substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

LoginFields expectedFields(std::string_view bytes, LoginFields fields)
{
    const auto lines = linesOf(bytes);
    std::string* const targets[] = {&fields.host, &fields.user, &fields.password, &fields.port, &fields.remoteDir};
    for (std::size_t value = 0; value < 5; ++value) {
        const std::size_t index = 3 + 2 * value;  // lines 4, 6, 8, 10 and 12
        if (index >= lines.size())
            break;
        *targets[value] = value == 3 ? PlainDecimal(NumericValue(lines[index])) : DecodeWindows1252(lines[index]);
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = quindo::testing::ScratchDirectory() + "/" + kSettingsFileName;
    // Overwritten in place and cut to size afterwards: ext4 flushes a file truncated to zero when it is
    // closed, which would slow every run down to the disk's pace.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())
        || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
        std::abort();
    }
    ::close(fd);

    const LoginFields before{"h0", "u0", "p0", "2121", "/d0"};
    LoginFields read = before;
    if (!ReadSettingsFile(quindo::testing::ScratchDirectory(), read))
        __builtin_trap();
    const LoginFields expected = expectedFields(bytes, before);
    if (read.host != expected.host || read.user != expected.user || read.password != expected.password
        || read.port != expected.port || read.remoteDir != expected.remoteDir) {
        __builtin_trap();
    }
    for (const std::string* field : {&read.host, &read.user, &read.password, &read.remoteDir}) {
        if (!IsValidUtf8(*field))
            __builtin_trap();
    }
    return 0;
}
