#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace quindo {

class Main;

// The right pane's operations on the server: entering, creating and removing
// directories and deleting the selected files. Each one clears LastFtpError,
// calls the component and judges the outcome by LastFtpError alone; names
// picked from the lists go to the server as the bytes it listed them with.
class RemotePane : public QObject {
    Q_OBJECT
public:
    explicit RemotePane(Main& main);

    // True when at least one entry of RemoteFiles is selected.
    bool SelRemote();
    // Asks about each selected file and deletes those confirmed, going on after
    // a failed one, then lists the directory again.
    void DeleteRemoteFiles();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Clears LastFtpError, runs the call (its own result is not looked at) and
    // then lists the directory again, or shows the failure message.
    void CallAndRefresh(const std::function<void()>& call, const QString& failure);

    void OnDirectoryDoubleClick();
    void OnAnteriorClick();
    void OnChangeDirectoryClick();
    void OnMakeDirectoryClick();
    void OnRemoveDirectoryClick();

    Main& m_main;
};

}  // namespace quindo
