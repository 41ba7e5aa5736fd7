/*
 * Reads the kernel's mount table and turns it into the drive list of the left pane. Each line is
 * split into fields, its file system type is checked against the pseudo types, and each unescaped
 * mount point is kept once. LocalDrives puts "/" first and sorts the rest by bytes. DriveHolding
 * maps a path to the drive whose mount point is its longest whole-component prefix.
 */
#include "panes/MountTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace quindo {

namespace {

// File systems that hold no user files: kernel views, memory-backed scratch
// space and the helpers of other programs.
constexpr std::array<std::string_view, 25> kPseudoTypes{
    "autofs",    "binfmt_misc", "bpf",      "cgroup",  "cgroup2",         "configfs",    "debugfs",
    "devpts",    "devtmpfs",    "efivarfs", "fusectl", "fuse.gvfsd-fuse", "fuse.portal", "hugetlbfs",
    "mqueue",    "nsfs",        "proc",     "pstore",  "ramfs",           "rpc_pipefs",  "securityfs",
    "selinuxfs", "sysfs",       "tmpfs",    "tracefs"};

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes blanks, tabs, line ends and backslashes in a path as a
// backslash and three octal digits.
std::string Unescape(std::string_view field)
{
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs all three octal digits after the backslash; anything shorter is copied
        // as it stands.
        const bool escape = field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2])
            && IsOctal(field[i + 3]);
        if (escape) {
            // For example, \040 gives 0*64 + 4*8 + 0 = 32.
            path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        // Runs of blanks give no empty fields, because only non-empty pieces are kept.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start)
            fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

}  // namespace

std::vector<std::string> RealMountPoints(std::string_view mountinfo)
{
    std::vector<std::string> points;
    std::size_t start = 0;
    while (start < mountinfo.size()) {
        const std::size_t end = std::min(mountinfo.find('\n', start), mountinfo.size());
        const std::vector<std::string_view> fields = Fields(mountinfo.substr(start, end - start));
        start = end + 1;
        // ID, parent, device, root, mount point, options, optional fields, "-", type, source, options.
        const auto separator = std::find(fields.begin() + std::min<std::ptrdiff_t>(6, std::ssize(fields)), fields.end(),
                                         std::string_view("-"));
        // The "-" is searched for from the seventh field on, past the six fixed fields, so a mount
        // point spelt "-" is never taken for it. The type is the field right after it.
        if (fields.size() < 5 || separator == fields.end() || separator + 1 == fields.end())
            continue;
        const std::string_view type = *(separator + 1);
        if (std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end())
            continue;
        // Field 4 is the mount point as this process sees it.
        std::string point = Unescape(fields[4]);
        // A point mounted over more than once is kept from its first line only.
        if (std::find(points.begin(), points.end(), point) == points.end())
            points.push_back(std::move(point));
    }
    return points;
}

std::vector<std::string> LocalDrives()
{
    // When the file yields no text, RealMountPoints finds nothing and only "/" is offered.
    std::ifstream file("/proc/self/mountinfo");
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<std::string> mounted = RealMountPoints(text.str());
    // Sorting by bytes puts a parent before its children, so "/mnt" comes before "/mnt/usb".
    std::sort(mounted.begin(), mounted.end());
    std::vector<std::string> drives{"/"};
    for (std::string& point : mounted) {
        struct stat info { };
        // Mount points that no longer exist or are not directories are dropped. So is the table's
        // own "/", which is already first.
        if (point != "/" && ::stat(point.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            drives.push_back(std::move(point));
    }
    return drives;
}

std::size_t DriveHolding(const std::vector<std::string>& drives, std::string_view path)
{
    std::size_t best = 0;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::string& point = drives[i];
        // The point must end at a component boundary. With drives "/" and "/home", "/home/x" picks
        // "/home", but "/homework" matches only "/" through its trailing slash. The longest match
        // wins, and 0 comes back when nothing matches.
        const bool holds = path.starts_with(point)
            && (path.size() == point.size() || point.ends_with('/') || path[point.size()] == '/');
        if (holds && point.size() > bestLength) {
            best = i;
            bestLength = point.size();
        }
    }
    return best;
}

}  // namespace quindo
