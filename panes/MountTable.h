#pragma once

// The local "drives": the root and the mount points of real file systems,
// each standing for the part of the tree it holds.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quindo {

// The mount points in a /proc/self/mountinfo text whose file system is not a
// pseudo one (proc, sysfs, tmpfs, cgroup, ...), escapes such as \040 decoded,
// in the table's order, each once.
std::vector<std::string> RealMountPoints(std::string_view mountinfo);

// "/" first, then the real mount points of this process that are directories
// (a container's bind-mounted files are not drives), in byte order.
std::vector<std::string> LocalDrives();

// The position of the drive that holds path: the longest mount point that is
// the path itself or one of its parents. "/" is expected first, and is the answer
// when nothing longer matches.
std::size_t DriveHolding(const std::vector<std::string>& drives, std::string_view path);

}  // namespace quindo
