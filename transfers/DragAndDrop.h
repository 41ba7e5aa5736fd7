#pragma once

#include <QObject>

namespace quindo {

class Main;

// Dragging selected files from a file list onto the other list or a trash image.
class DragAndDrop : public QObject {
    Q_OBJECT
public:
    explicit DragAndDrop(Main& main);

private:
    Main& m_main;
};

}  // namespace quindo
