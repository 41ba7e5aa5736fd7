#pragma once

#include <QObject>

namespace quindo {

class ClickLabel;
class Main;
class RectShape;

// Makes the command bar and the pane pictures behave like buttons: a yellow
// frame follows the pointer over them, the command-bar items look pressed
// while a mouse button is held on them, and their clicks run their actions.
class CommandBarFeedback : public QObject {
    Q_OBJECT
public:
    explicit CommandBarFeedback(Main& main);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Highlight(ClickLabel* control, RectShape* frame);
    void PressLook(ClickLabel* icon, ClickLabel* caption);

    Main& m_main;
};

}  // namespace quindo
