#pragma once

#include <QObject>

namespace quindo {

class Main;

// The left pane: the drive selector and the current directory's directories and files.
class LocalPane : public QObject {
    Q_OBJECT
public:
    explicit LocalPane(Main& main);

    void RefreshLocal();
    bool SelLocal();
    void DeleteLocalFiles();

private:
    Main& m_main;
};

}  // namespace quindo
