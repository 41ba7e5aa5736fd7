#pragma once

#include <QObject>

namespace quindo {

class Main;

// The right pane's operations on the server: entering, creating and removing
// directories and deleting the selected files.
class RemotePane : public QObject {
    Q_OBJECT
public:
    explicit RemotePane(Main& main);

    bool SelRemote();
    void DeleteRemoteFiles();

private:
    Main& m_main;
};

}  // namespace quindo
