#include "ui/Centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "ui/Look.h"

namespace quindo {

namespace {

int OffsetPx(int screenPx, int windowPx, CentringRule rule)
{
    const int screen = screenPx * kTwipsPerPixel;
    const int window = windowPx * kTwipsPerPixel;
    const int twips = rule == CentringRule::ByHalves ? screen / 2 - window / 2 : (screen - window) / 2;
    return twips / kTwipsPerPixel;
}

// Watches one window from its first showing until its frame is known. Qt
// learns the frame's size from the window manager only after mapping, and
// tells no one: the size is looked at again on each move, exposure and
// activation of the window or its native window until it has changed once.
// Activation is no sign that the frame is known: it may come first. Without
// a window manager the size never changes and nothing moves the window again.
class FirstShowingCentring : public QObject {
public:
    FirstShowingCentring(QWidget& window, CentringRule rule) : QObject(&window), m_window(window), m_rule(rule)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show && !m_centredBy.isValid()) {
            Centre();
            // The frame's arrival may move or resize the native window and leave the widget as it was.
            m_native = m_window.windowHandle();
            if (m_native)
                m_native->installEventFilter(this);
            return false;
        }
        if (!m_centredBy.isValid())
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::WindowActivate:
            if (m_window.frameGeometry().size() != m_centredBy) {
                Centre();
                Done();
            }
            break;
        default: break;
        }
        return false;
    }

private:
    void Centre()
    {
        m_centredBy = m_window.frameGeometry().size();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            m_window.move(CentredOn(screen->geometry(), m_centredBy, m_rule));
    }

    void Done()
    {
        m_window.removeEventFilter(this);
        if (m_native)
            m_native->removeEventFilter(this);
        deleteLater();
    }

    QWidget& m_window;
    const CentringRule m_rule;
    QSize m_centredBy;
    QPointer<QWindow> m_native;
};

}  // namespace

QPoint CentredOn(QRect screen, QSize outer, CentringRule rule)
{
    return screen.topLeft()
        + QPoint(OffsetPx(screen.width(), outer.width(), rule), OffsetPx(screen.height(), outer.height(), rule));
}

void CentreAtFirstShowing(QWidget& window, CentringRule rule)
{
    new FirstShowingCentring(window, rule);
}

}  // namespace quindo
