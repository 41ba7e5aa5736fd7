#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace quindo::testing {

// The ordinary user (nobody) that tests of file permissions act as: root may write anything
// whatever its mode, and every file root made belongs to another user for it.
inline constexpr uid_t kOrdinaryUser = 65534;

// True when this process may act as the ordinary user (it runs as root). Otherwise asOrdinaryUser
// runs as the current user, and a test that needs a file of another user skips.
bool canBecomeOrdinaryUser();

// Runs what in a forked child with the ids of the ordinary user (when this process runs as root)
// and returns what it gave back; "child failed" when the child did not end well within 60 s.
std::string asOrdinaryUser(const std::function<std::string()>& what);

// Gives path to the ordinary user (when this process runs as root); false on failure.
bool giveToOrdinaryUser(const std::string& path);

}  // namespace quindo::testing
