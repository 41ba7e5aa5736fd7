#pragma once

#include <QObject>

#include <cstdint>

namespace quindo {

class Main;

// The gauge, its percentage and the cancel button of the running transfer.
// The component's progress events alone show, move and hide it; the gauge's
// visibility is the only record that a transfer is being shown.
class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    explicit ProgressDisplay(Main& main);

    void OnFtpProgress(std::int16_t percent);
    // Stops the running transfer, hides the display and lifts the busy lock.
    void Cancel();

    // Width of the filled bar in twips.
    int MeterTwips() const { return m_meterTwips; }

private:
    void Hide();

    Main& m_main;
    int m_meterTwips;
};

}  // namespace quindo
