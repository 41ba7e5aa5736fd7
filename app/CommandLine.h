#pragma once

#include <optional>

namespace quindo {

// The program's command line, answered before any window or display is needed. Only --help and
// --version are known; any other option is refused, and other arguments are ignored, so that no
// argument changes what the program does. Returns the exit status when the program should end
// at once (0 after the help or the version, 2 after an unknown option), nothing when it should
// start.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);

}  // namespace quindo
