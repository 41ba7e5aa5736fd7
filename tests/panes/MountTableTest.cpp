/*
 * Tests two mount-table helpers on hand-written lines in the Linux mountinfo format.
 * RealMountPoints keeps the mount points of real file systems once each, with octal escapes
 * decoded. DriveHolding maps a path to the index of the longest mount point that contains it.
 */
#include <gtest/gtest.h>

#include "panes/MountTable.h"

namespace quindo::testing {
namespace {

TEST(MountTableTest, KeepsRealFileSystemsOnceWithTheirPathsDecoded)
{
    // proc, sysfs, tmpfs, cgroup2 and fuse mounts are dropped, and the second /home line counts
    // once. Lines without " - ", or with no type after it, are skipped. "\040" decodes to a space
    // and "\134" to a backslash.
    const std::string table = "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                              "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                              "22 27 0:21 / /sys rw - sysfs sysfs rw\n"
                              "25 23 0:23 / /dev/shm rw shared:5 - tmpfs tmpfs rw\n"
                              "31 22 0:28 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                              "40 27 8:17 / /media/usb\\040disk rw,nosuid shared:7 master:1 - vfat /dev/sdb1 rw\n"
                              "41 27 0:45 / /home rw - btrfs /dev/sda2 rw\n"
                              "42 27 0:45 / /home rw - btrfs /dev/sda2 rw\n"
                              "43 27 0:50 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                              "44 27 0:51 / /back\\134slash rw - nfs4 server:/x rw\n"
                              "broken line without the separator\n"
                              "45 27 0:52 / /nothing-after-the-dash rw -\n";
    const std::vector<std::string> expected{"/", "/media/usb disk", "/home", "/back\\slash"};
    EXPECT_EQ(RealMountPoints(table), expected);
}

TEST(MountTableTest, TheLongestMountPointHoldingThePathIsItsDrive)
{
    const std::vector<std::string> drives{"/", "/home", "/home/ana/usb", "/media/d"};
    struct Row {
        const char* path;
        std::size_t drive;
    };
    // "/home2" begins with "/home" but is not inside it, so it falls back to "/" at index 0.
    // Likewise "/home/ana/usbx" belongs to "/home", not to "/home/ana/usb".
    const Row rows[] = {
        {"/", 0},          {"/etc", 0},          {"/home", 1},           {"/home/ana", 1},
        {"/home2", 0},     {"/home/ana/usb", 2}, {"/home/ana/usb/x", 2}, {"/home/ana/usbx", 1},
        {"/media/d/e", 3}, {"/media", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DriveHolding(drives, row.path), row.drive) << row.path;
}

}  // namespace
}  // namespace quindo::testing
