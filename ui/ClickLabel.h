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

    // A command is a button to screen readers, with a press action. One that
    // takes the focus gets it from Tab only, so a click leaves the focus where
    // it was, and acts on Space and Return; a dotted mark shows a focus the
    // keyboard brought, and nothing else of its look changes.
    enum class KeyFocus { None, Tab };
    void MakeCommand(KeyFocus focus);
    bool IsCommand() const { return m_command; }
    // Acts as the keyboard asks: reports Triggered when enabled.
    void Trigger();
    // Acts as a screen reader asks: Trigger() once the events already queued
    // are handled, so that the caller never waits for the command (a question,
    // a modal window, a whole transfer), as with the toolkit's own buttons.
    void TriggerLater();
    // Whether the dotted focus mark shows.
    bool ShowsFocusMark() const { return hasFocus() && m_keyFocus; }

signals:
    void Pressed();
    void Released();
    void Clicked();
    void PointerMoved();
    // Space or Return while focused, or a screen reader's press.
    void Triggered();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RenderPicture();

    QString m_picture;
    bool m_command = false;
    // Whether the focus came from the keyboard: Tab, or given back after a
    // command the keyboard started. Kept while the focus is away, for its return.
    bool m_keyFocus = false;
};

}  // namespace quindo
