/*
 * Clicks a push button on unmodified Return or Enter by filtering its key presses. The filter is
 * the button's child, so it is deleted with it.
 */
#include "ui/ReturnPress.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace quindo {

namespace {

class ReturnPress final : public QObject {
public:
    explicit ReturnPress(QPushButton& button) : QObject(&button), m_button(button) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_button || event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter carries KeypadModifier, which is masked off here; any other modifier passes
        // the key on.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return QObject::eventFilter(watched, event);
        // Held down, the key presses once.
        if (!key->isAutoRepeat() && m_button.isEnabled())
            m_button.click();
        // The key is consumed even when the button is disabled or the key is auto-repeating, so
        // the button never sees Return.
        return true;
    }

private:
    QPushButton& m_button;
};

}  // namespace

void PressOnReturn(QPushButton& button)
{
    button.installEventFilter(new ReturnPress(button));
}

}  // namespace quindo
