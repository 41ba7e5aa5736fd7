/*
 * Park remembers the locked control that holds the focus and gives the focus to the window. Unpark
 * lifts the lock and queues GiveBack, which restores the focus only if no lock holds again and the
 * window still has it.
 */
#include "ui/FocusParking.h"

#include <algorithm>
#include <utility>

namespace quindo {

void FocusParking::Park(std::span<QWidget* const> locked)
{
    m_locked = true;
    QWidget* focus = m_window.focusWidget();
    if (!focus || focus == &m_window)
        return;
    const bool isLocked = std::any_of(locked.begin(), locked.end(), [focus](QWidget* control) {
        return control == focus || control->isAncestorOf(focus);
    });
    if (!isLocked)
        return;
    m_parked = focus;
    m_window.setFocus(Qt::OtherFocusReason);
}

void FocusParking::Unpark()
{
    m_locked = false;
    QMetaObject::invokeMethod(
        &m_window, [this] { GiveBack(); }, Qt::QueuedConnection);
}

void FocusParking::GiveBack()
{
    if (m_locked)
        return;
    // Cleared first, so a focus is given back once at most.
    const QPointer<QWidget> parked = std::exchange(m_parked, nullptr);
    if (parked && m_window.focusWidget() == &m_window && parked->isEnabled() && parked->isVisible())
        parked->setFocus(Qt::OtherFocusReason);
}

}  // namespace quindo
