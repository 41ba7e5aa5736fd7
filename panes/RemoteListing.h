#pragma once

#include <QString>

class QLabel;

namespace quindo {

class PaneList;
class WindowHost;

// Fills the remote pane from the server's long listing, one line at a time;
// each name keeps the server's bytes and is shown decoded. The window runs
// the three steps in order and keeps a second listing from starting inside a
// running one (an event handled during the listing may ask for one).
class RemoteListing {
public:
    struct Controls {
        PaneList* RemoteDirectories;
        PaneList* RemoteFiles;
        QLabel* RemotePWD;
        QLabel* EstadoFTP;
    };

    RemoteListing(WindowHost& host, Controls controls);

    // Locks the window, empties both lists, shows the status and lets pending events run.
    void Prepare();
    // Lists the server's working directory into both lists and unlocks the window;
    // however the listing ends, the pointer is the default afterwards.
    void Read();
    // Shows the working directory in RemotePWD and empties the status line,
    // or leaves on it why the last listing failed: empty lists alone would
    // look like an empty folder.
    void Finish();

private:
    // Why the listing failed, or empty when it did not.
    QString ReadListing();

    WindowHost& m_host;
    Controls m_controls;
    QString m_failure;
};

}  // namespace quindo
