/*
 * Connects a host to a component: each component's error handler stores the reported code in one
 * shared last-error value, which CallFailed resets before a call and reads after it. UseComponent
 * swaps the scripted component for a real one and copies the scripted one's progress and
 * reconnection handlers onto it. SetControlsEnabled records the lock state and applies it to the
 * test's controls. The modal and refresh requests go to the platform and to the test's callbacks.
 */
#include "tests/widgets/FakeWindowHost.h"

#include "connection/api/FtpErrorCodes.h"
#include "ui/Platform.h"

namespace quindo::testing {

FakeWindowHost::FakeWindowHost()
{
    // The scripted component reports its errors here from the start, so tests that never call
    // UseComponent still see them.
    HearErrors(ftp);
}

void FakeWindowHost::UseComponent(FtpComponent& component)
{
    m_component = &component;
    HearErrors(component);
    component.OnFtpProgress = ftp.OnFtpProgress;
    component.OnFtpReconnecting = ftp.OnFtpReconnecting;
}

void FakeWindowHost::HearErrors(FtpComponent& component)
{
    component.OnFtpError = [this](std::int16_t code, const std::string&, const std::string&) { m_lastFtpError = code; };
}

bool FakeWindowHost::CallFailed(const std::function<bool()>& call)
{
    // Cleared first so that an error left from an earlier call does not mark this one as failed.
    m_lastFtpError = 0;
    const bool called = call();
    // A call fails when it returns false, or when it returns true but reported a code of
    // FtpError::FirstFailure or above while it ran.
    return !called || m_lastFtpError >= FtpError::FirstFailure;
}

void FakeWindowHost::SetControlsEnabled(bool enabled)
{
    controlsEnabled = enabled;
    for (QWidget* control : lockedControls)
        control->setEnabled(enabled);
}

void FakeWindowHost::ShowModalWindow(QDialog& dialog)
{
    platform().ShowModal(dialog);
    // Counted only after the platform's ShowModal has returned.
    ++activations;
}

void FakeWindowHost::RefreshLocal()
{
    if (refreshLocal)
        refreshLocal();
}

void FakeWindowHost::RefreshRemote()
{
    if (refreshRemote)
        refreshRemote();
}

}  // namespace quindo::testing
