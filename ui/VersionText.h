#pragma once

#include <QString>

#include "version.h"

namespace quindo {

// Major, minor and revision in plain decimal joined by "." ("1.0.2").
inline QString VersionText()
{
    return QStringLiteral("%1.%2.%3")
        .arg(FTPQUINDO_VERSION_MAJOR)
        .arg(FTPQUINDO_VERSION_MINOR)
        .arg(FTPQUINDO_VERSION_PATCH);
}

}  // namespace quindo
