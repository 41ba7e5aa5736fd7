#pragma once

#include <QObject>

namespace quindo {

class Main;

// Opens and closes the FTP session: the start-up sequence on the main
// window's first activation, the "Conexión" command and filling both panes.
class SessionControl : public QObject {
    Q_OBJECT
public:
    explicit SessionControl(Main& main);

    void RunStartupSequence();
    void ToggleConnection();
    void RefreshAll();

private:
    Main& m_main;
};

}  // namespace quindo
