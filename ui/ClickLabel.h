#pragma once

#include <QLabel>

namespace quindo {

// A picture or caption that behaves like a button: it reports press, release,
// a click (a release over itself after a press on itself, any mouse button)
// and pointer movement, and can show a single-line border as its pressed look.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(QWidget* parent = nullptr);

    // Renders an SVG picture from the resources at the label's size.
    void SetPicture(const QString& resourcePath);
    void SetBorder(bool singleLine);
    bool HasBorder() const;

signals:
    void Pressed();
    void Released();
    void Clicked();
    void PointerMoved();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RenderPicture();

    QString m_picture;
};

}  // namespace quindo
