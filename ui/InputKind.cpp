/*
 * One application-wide event filter records whether the latest press was a mouse button or a key.
 * WatchPresses installs it once, and LastPressWasMouse reads it.
 */
#include "ui/InputKind.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace quindo {

namespace {

class PressWatch final : public QObject {
public:
    using QObject::QObject;
    bool lastWasMouse = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: lastWasMouse = true; break;
        case QEvent::KeyPress: lastWasMouse = false; break;
        default: break;
        }
        // It only observes, so every event goes on to its target.
        return QObject::eventFilter(watched, event);
    }
};

// Owned by the application, so it goes with it.
QPointer<PressWatch>& Watch()
{
    static QPointer<PressWatch> watch;
    return watch;
}

}  // namespace

void WatchPresses()
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application nothing is installed, and a later call still can.
    if (Watch() || !app)
        return;
    Watch() = new PressWatch(app);
    app->installEventFilter(Watch());
}

bool LastPressWasMouse()
{
    // False while no watch exists.
    return Watch() && Watch()->lastWasMouse;
}

}  // namespace quindo
