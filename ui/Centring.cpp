#include "ui/Centring.h"

#include "ui/Look.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quindo {

namespace {

int OffsetPx(int screenPx, int windowPx, CentringRule rule)
{
    const int screen = screenPx * kTwipsPerPixel;
    const int window = windowPx * kTwipsPerPixel;
    const int twips = rule == CentringRule::ByHalves ? screen / 2 - window / 2 : (screen - window) / 2;
    return twips / kTwipsPerPixel;
}

// Watches one window from its first showing until its frame is known.
class FirstShowingCentring : public QObject {
public:
    FirstShowingCentring(QWidget& window, CentringRule rule) : QObject(&window), m_window(window), m_rule(rule)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (!m_centredBy.isValid())
                Centre();
            break;
        // The window manager moves a window it has just framed; activation comes after the framing.
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            if (m_centredBy.isValid()) {
                const bool framed = m_window.frameGeometry().size() != m_centredBy;
                if (framed)
                    Centre();
                if (framed || event->type() == QEvent::WindowActivate)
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
        deleteLater();
    }

    QWidget& m_window;
    const CentringRule m_rule;
    QSize m_centredBy;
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
