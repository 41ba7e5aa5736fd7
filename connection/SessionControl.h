#pragma once

#include <memory>

#include <QObject>

#include "connection/WindowHost.h"

namespace quindo {

class ClickLabel;
class FTPLogin;

// What session control asks of the window beyond the common host.
class SessionHost : public WindowHost {
public:
    // Empties both panes' lists and directory lines.
    virtual void EmptyPanes() = 0;

protected:
    ~SessionHost() = default;
};

// Opens and closes the FTP session: the "Conexión" command and filling both panes.
class SessionControl : public QObject {
    Q_OBJECT
public:
    // The "Conexión" picture and caption, left usable while disconnected.
    struct Controls {
        ClickLabel* Image5;
        ClickLabel* Label7;
    };

    SessionControl(SessionHost& host, Controls controls);
    ~SessionControl() override;

    // Opens the connection at the window's first activation and lets pending events run once.
    void RunStartupSequence();
    // Without a session: the login dialog, then the initial remote directory
    // and both panes. With one: asks, and on Yes disconnects and empties the panes.
    void ToggleConnection();
    // Lists the local pane, then the remote one.
    void RefreshAll();
    // After the component's OnFtpReconnecting(false), or a call that found no
    // session: when the session the server closed is gone for good, the window
    // ends it as a disconnection does, once the operation that found it gone is over.
    void WatchForLostSession();

private:
    void Connect();
    void Disconnect();
    // Closes the session and leaves only the "Conexión" command usable.
    void EndSession();
    void EndLostSessionWhenIdle();

    SessionHost& m_host;
    Controls m_controls;
    // Kept while a showing ends without a session; made afresh after a connection.
    std::unique_ptr<FTPLogin> m_login;
    // Set from a reconnection's end until the main loop next waits for the user.
    QMetaObject::Connection m_idleWatch;
};

}  // namespace quindo
