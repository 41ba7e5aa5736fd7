#include "connection/ReconnectionStatus.h"

#include <memory>

#include <QLabel>
#include <QPointer>

namespace quindo {

std::function<void(bool reconnecting)> ShowReconnection(QLabel& status)
{
    auto before = std::make_shared<QString>();
    return [label = QPointer<QLabel>(&status), before](bool reconnecting) {
        if (!label)
            return;
        if (reconnecting) {
            *before = label->text();
            label->setText(kReconnecting);
        } else {
            label->setText(*before);
        }
        // Painted now: the window thread is inside the operation until it ends.
        label->repaint();
    };
}

}  // namespace quindo
