#pragma once

#include <QString>

namespace quindo {

// Where the help page lies. An installed copy keeps it with the architecture-independent files
// (<prefix>/share/ftpquindo/, at installedFromProgram from the program's directory); a build tree
// keeps it beside the program, which is also the answer when neither file is there, so that the
// message naming the path points where a build puts it.
QString HelpPagePath(const QString& programDirectory, const QString& installedFromProgram);

// The same for this program, from its own directory and the layout it was built for.
QString HelpPagePath();

}  // namespace quindo
