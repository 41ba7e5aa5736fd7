/*
 * Decides, before the toolkit starts, whether a display can be reached. A platform plugin forced
 * to anything but xcb or wayland needs no check. A set WAYLAND_DISPLAY is enough unless the
 * platform is forced to xcb. Otherwise DISPLAY must name a remote display, or a local one whose
 * socket accepts a connection.
 */
#include "ui/DisplayCheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quindo {

namespace {

const char* Env(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset.
    return value && *value ? value : nullptr;
}

bool CanConnect(const std::string& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // The path, plus the leading zero byte of an abstract name, must leave room for a terminator;
    // one too long is unreachable.
    if (path.size() + offset >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The length counts the family, the leading zero byte of an abstract name and the path alone.
    // An abstract name is matched byte for byte, so no terminator is counted.
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

// A local X display such as ":1" or ":1.0"; remote ones (host:1) are trusted as given.
bool XDisplayReachable(const std::string& display)
{
    if (display.empty() || display[0] != ':')
        return true;
    // ":1.0" gives find = 2 and substr(1, 1) = "1"; ":1" gives npos - 1, so the rest, "1", is
    // taken.
    const std::string number = display.substr(1, display.find('.') - 1);
    const std::string socket = "/tmp/.X11-unix/X" + number;
    return CanConnect(socket, false) || CanConnect(socket, true);
}

}  // namespace

std::string MissingDisplayMessage()
{
    const char* platform = Env("QT_QPA_PLATFORM");
    if (platform && std::string(platform).rfind("xcb", 0) != 0 && std::string(platform).rfind("wayland", 0) != 0)
        return {};
    if (Env("WAYLAND_DISPLAY") && (!platform || std::string(platform).rfind("wayland", 0) == 0))
        return {};
    const char* display = Env("DISPLAY");
    if (display && XDisplayReachable(display))
        return {};
    return "ftpquindo necesita una pantalla gráfica (no se encontró ninguna en DISPLAY ni WAYLAND_DISPLAY); "
           "en una máquina sin pantalla use, por ejemplo: xvfb-run -a ftpquindo";
}

}  // namespace quindo
