#include "ui/RepaintPacing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace quindo {

namespace {

// Qt asks a window to repaint with an UpdateRequest event; the dirty regions
// stay recorded until one is handled, so holding the request back only
// gathers the changes into one paint.
class RepaintPacer : public QObject {
public:
    RepaintPacer(QWidget& window, std::chrono::milliseconds frame)
        : QObject(&window), m_window(window), m_frameMs(frame.count())
    {
        m_held.setSingleShot(true);
        m_held.setTimerType(Qt::PreciseTimer);
        connect(&m_held, &QTimer::timeout, this, &RepaintPacer::Release);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_window || event->type() != QEvent::UpdateRequest)
            return false;
        if (m_sincePaint.isValid() && m_sincePaint.elapsed() < m_frameMs) {
            if (!m_held.isActive())
                m_held.start(static_cast<int>(m_frameMs - m_sincePaint.elapsed()));
            return true;
        }
        m_held.stop();
        m_sincePaint.start();
        return false;
    }

private:
    void Release()
    {
        m_sincePaint.invalidate();
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&m_window, &request);
    }

    QWidget& m_window;
    const qint64 m_frameMs;
    QElapsedTimer m_sincePaint;
    QTimer m_held;
};

}  // namespace

void PaceRepaints(QWidget& window, std::chrono::milliseconds frame)
{
    new RepaintPacer(window, frame);
}

}  // namespace quindo
