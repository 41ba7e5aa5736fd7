#pragma once

#include "connection/WindowHost.h"

namespace quindo {

// Holds the window's busy lock for a scope: taken here, lifted at the end,
// where the refreshes and beeps that follow an operation come after it.
// The lock does not nest: a cancel may lift it early, and the end of the
// scope lifts it again, which changes nothing.
class BusyLock {
public:
    explicit BusyLock(WindowHost& host) : m_host(host) { m_host.SetControlsEnabled(false); }
    ~BusyLock() { m_host.SetControlsEnabled(true); }
    BusyLock(const BusyLock&) = delete;
    BusyLock& operator=(const BusyLock&) = delete;

private:
    WindowHost& m_host;
};

}  // namespace quindo
