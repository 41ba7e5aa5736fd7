#pragma once

#include <QColor>
#include <QWidget>

namespace quindo {

// A rectangle drawn as an outline, a fill, or both: the progress bar's frame
// and fill, and the highlight frames around the command-bar items.
class RectShape : public QWidget {
    Q_OBJECT
public:
    RectShape(QColor outline, QColor fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_outline;
    QColor m_fill;
};

}  // namespace quindo
