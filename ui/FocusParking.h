#pragma once

#include <span>

#include <QPointer>
#include <QWidget>

namespace quindo {

// Keeps the keyboard focus still while a busy lock disables the control that
// holds it. Left alone, the toolkit hands the focus on to the next Tab stop
// that is still enabled, and on to the next as the lock reaches each: a
// screen reader announces every one, and the picture it ends on keeps its
// focus mark after the lock, even after a click. Here the window itself holds
// the focus meanwhile (nothing marked, no control announced), and once the
// lock is lifted and the events already queued are handled, the control gets
// the focus back, unless the user moved it meanwhile or a lock holds again.
class FocusParking {
public:
    explicit FocusParking(QWidget& window) : m_window(window) { }

    // Before the lock disables these controls.
    void Park(std::span<QWidget* const> locked);
    // After the lock enabled them again.
    void Unpark();

private:
    void GiveBack();

    QWidget& m_window;
    QPointer<QWidget> m_parked;
    bool m_locked = false;
};

}  // namespace quindo
