#pragma once

#include "tests/widgets/FakeWindowHost.h"
#include "tests/widgets/ScriptedWidgetTest.h"

namespace quindo::testing {

// One subsystem on the stand-in window: the test makes the subsystem's own
// controls as children of host.window, and the subsystem over `host`.
class SubsystemFixture : public ScriptedWidgetTest {
protected:
    SubsystemFixture() { ftp = &host.ftp; }

    FakeWindowHost host;
};

}  // namespace quindo::testing
