#pragma once

#include <QString>

class QLabel;

namespace quindo {

class PaneList;
class WindowHost;

// Fills the remote pane from the server's long listing, one line at a time;
// each name keeps the server's bytes and is shown decoded. It owns the guard
// that keeps a second listing from starting inside a running one: an event
// handled during the listing may ask for one.
class RemoteListing {
public:
    struct Controls {
        PaneList* RemoteDirectories;
        PaneList* RemoteFiles;
        QLabel* RemotePWD;
        QLabel* EstadoFTP;
    };

    RemoteListing(WindowHost& host, Controls controls);

    // Lists the pane again: the three steps below in order, under the busy
    // lock from the first to the end of the second. Asked for from an event
    // handled inside a running listing, it only prepares: that listing
    // finishes and restores the window.
    void Refresh();
    bool Reading() const { return m_reading; }

private:
    // Empties both lists, shows the status and lets pending events run.
    void Prepare();
    // Lists the server's working directory into both lists, the hourglass shown meanwhile.
    void Read();
    // Shows the working directory in RemotePWD and empties the status line,
    // or leaves on it why the last listing failed: empty lists alone would
    // look like an empty folder.
    void Finish();
    // Why the listing failed, or empty when it did not.
    QString ReadListing();

    WindowHost& m_host;
    Controls m_controls;
    QString m_failure;
    bool m_reading = false;
};

}  // namespace quindo
