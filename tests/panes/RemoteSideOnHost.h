#pragma once

#include <QLabel>

#include "connection/ReconnectionStatus.h"
#include "panes/PaneList.h"
#include "panes/RemoteListing.h"
#include "panes/RemotePane.h"
#include "tests/widgets/FakeWindowHost.h"

namespace quindo::testing {

// The remote pane on the stand-in window: its lists, directory line and the
// status line, its listing run as the window runs it when the pane is to be
// listed again, and its directory list's double-click and the component's
// reconnection wired as the window wires them.
struct RemoteSideOnHost {
    explicit RemoteSideOnHost(FakeWindowHost& host)
        : RemoteDirectories(new PaneList(PaneList::Selection::Single, &host.window)),
          RemoteFiles(new PaneList(PaneList::Selection::Toggle, &host.window)), RemotePWD(new QLabel(&host.window)),
          EstadoFTP(new QLabel(&host.window)), listing(host, {RemoteDirectories, RemoteFiles, RemotePWD, EstadoFTP}),
          pane(host, {RemoteDirectories, RemoteFiles})
    {
        RemoteDirectories->setGeometry(8, 8, 280, 250);
        RemoteFiles->setGeometry(8, 270, 280, 250);
        host.window.resize(300, 530);
        host.lockedControls = {RemoteDirectories, RemoteFiles};
        host.refreshRemote = [this] { listing.Refresh(); };
        host.FTP().OnFtpReconnecting = ShowReconnection(*EstadoFTP);
        QObject::connect(RemoteDirectories, &PaneList::DoubleClicked, &pane, &RemotePane::OnDirectoryDoubleClick);
    }

    PaneList* RemoteDirectories;
    PaneList* RemoteFiles;
    QLabel* RemotePWD;
    QLabel* EstadoFTP;
    RemoteListing listing;
    RemotePane pane;
};

}  // namespace quindo::testing
