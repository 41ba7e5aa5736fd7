#pragma once

#include <cstdint>

#include <QObject>

class QLabel;

namespace quindo {

class ClickLabel;
class RectShape;
class WindowHost;

// The gauge, its percentage and the cancel button of the running transfer.
// The component's progress events alone show, move and hide it; the gauge's
// visibility is the only record that a transfer is being shown.
class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    struct Controls {
        RectShape* Gauge;
        RectShape* Meter;
        QLabel* Pct;
        ClickLabel* CancelBtn;
    };

    ProgressDisplay(WindowHost& host, Controls controls);

    void OnFtpProgress(std::int16_t percent);
    // Stops the running transfer, hides the display and lifts the busy lock.
    void Cancel();

    // Width of the filled bar in twips.
    int MeterTwips() const { return m_meterTwips; }

private:
    void Hide();

    WindowHost& m_host;
    Controls m_controls;
    int m_meterTwips;
};

}  // namespace quindo
