/*
 * Serves the installed Platform while one is set; a null one restores the Qt one.
 */
#include "ui/Platform.h"

#include "ui/QtPlatform.h"

namespace quindo {

namespace {
Platform* installed = nullptr;
}

Platform& platform()
{
    static QtPlatform real;
    return installed ? *installed : real;
}

void setPlatform(Platform* p)
{
    installed = p;
}

}  // namespace quindo
