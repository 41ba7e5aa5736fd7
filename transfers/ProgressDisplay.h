#pragma once

#include <QObject>

#include <cstdint>

namespace quindo {

class Main;

// The gauge, its percentage and the cancel button of the running transfer.
class ProgressDisplay : public QObject {
    Q_OBJECT
public:
    explicit ProgressDisplay(Main& main);

    void OnFtpProgress(std::int16_t percent);
    void Cancel();

private:
    Main& m_main;
};

}  // namespace quindo
