// The file of known servers on any bytes: reading never fails on a regular
// file, and remembering a server the file does not name keeps every byte of
// it, adding one line at the end (after a line end of its own when the last
// line had none).

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "connection/engine/KnownServers.h"
#include "tests/fuzz/ScratchDirectory.h"

using namespace quindo::engine;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string Fingerprint = [] {
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += (i ? ":" : "") + std::string("5A");
    return text;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = quindo::testing::ScratchDirectory() + "/FtpQuindo.known";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::close(fd);

    KnownServers known(path);
    known.find("127.0.0.1", 21);
    if (bytes.find("fuzz.example") != std::string_view::npos)
        return 0;
    if (known.find("fuzz.example", 2121) || !known.rememberCertificate("fuzz.example", 2121, Fingerprint))
        __builtin_trap();
    const std::string line = "fuzz.example\t2121\ttls\t" + Fingerprint + "\n";
    const std::string after = readAll(path);
    if (!bytes.empty()) {
        const bool ended = bytes.back() == '\n' || bytes.back() == '\r';
        if (after != std::string(bytes) + (ended ? "" : "\n") + line)
            __builtin_trap();
    } else if (after.size() < line.size() || after.compare(after.size() - line.size(), line.size(), line) != 0) {
        __builtin_trap();
    }
    const auto found = known.find("fuzz.example", 2121);
    if (!found || found->certificate != Fingerprint || known.inDoubt())
        __builtin_trap();
    return 0;
}
