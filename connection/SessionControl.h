#pragma once

#include <QObject>

#include <memory>

namespace quindo {

class FTPLogin;
class Main;

// Opens and closes the FTP session: the start-up sequence on the main
// window's first activation, the "Conexión" command and filling both panes.
class SessionControl : public QObject {
    Q_OBJECT
public:
    explicit SessionControl(Main& main);
    ~SessionControl() override;

    // Selects the program's drive, marks the window activated, opens the
    // connection and lets pending events run once.
    void RunStartupSequence();
    // Without a session: the login dialog, then the initial remote directory
    // and both panes. With one: asks, and on Yes disconnects and empties the panes.
    void ToggleConnection();
    // Lists the local pane, then the remote one.
    void RefreshAll();

private:
    void Connect();
    void Disconnect();

    Main& m_main;
    // Kept while a showing ends without a session; made afresh after a connection.
    std::unique_ptr<FTPLogin> m_login;
};

}  // namespace quindo
