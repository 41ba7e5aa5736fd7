#pragma once

#include <functional>

#include <QObject>
#include <QString>

namespace quindo {

class PaneList;
class WindowHost;

// The right pane's operations on the server: entering, creating and removing
// directories and deleting the selected files. Each one is judged by the
// window's CallFailed; names picked from the lists go to the server as the
// bytes it listed them with.
class RemotePane : public QObject {
    Q_OBJECT
public:
    struct Controls {
        PaneList* RemoteDirectories;
        PaneList* RemoteFiles;
    };

    RemotePane(WindowHost& host, Controls controls);

    // Asks about each selected file and deletes those confirmed, going on after
    // a failed one, then lists the directory again.
    void DeleteRemoteFiles();
    void OnAnteriorClick();
    void OnChangeDirectoryClick();
    void OnMakeDirectoryClick();
    void OnRemoveDirectoryClick();
    void OnDirectoryDoubleClick();

private:
    // Runs one command on the server, then lists the directory again, or shows the failure message.
    void Command(const std::function<bool()>& call, const QString& failure);
    // The same for a change of directory, under the hourglass.
    void ChangeTo(const std::string& path, const QString& failure);

    WindowHost& m_host;
    Controls m_controls;
};

}  // namespace quindo
