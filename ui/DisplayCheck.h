#pragma once

#include <string>

namespace quindo {

// Empty when the windowing toolkit will find a display; otherwise one line
// telling the user that a graphical display is needed and how to get one.
// Checked before the toolkit starts, because the toolkit aborts without a display.
std::string MissingDisplayMessage();

}  // namespace quindo
