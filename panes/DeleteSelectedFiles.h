#pragma once

#include <functional>
#include <string>

#include <QString>

namespace quindo {

class PaneList;

// Asks about each selected entry of `files` ("<question><name> ?", the name
// trimmed) and removes those confirmed through `remove`, which gets the bytes
// the entry was listed with and returns false when it failed. A removed entry
// is deselected; a failed one is told with `failure` and the loop goes on.
// Without a selection it only beeps and returns false.
bool DeleteSelectedFiles(PaneList& files, const QString& question,
                         const std::function<bool(const std::string& raw)>& remove, const QString& failure);

}  // namespace quindo
