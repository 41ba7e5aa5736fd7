/*
 * Checks that a paced window holds back repaints within one frame of its last paint, repaints at
 * once after a frame of idleness, and still paints the last held change once its frame ends. A
 * paint event filter on a label records the text each paint showed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <QEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "ui/RepaintPacing.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;

// The text a label showed at each of its paints.
class PaintLog : public QObject {
public:
    explicit PaintLog(QLabel& label) : m_label(label) { label.installEventFilter(this); }
    QStringList painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted << m_label.text();
        // Returns false so the label still paints; the filter only observes.
        return false;
    }

private:
    QLabel& m_label;
};

// A paced window with one label, shown and settled.
struct PacedWindow {
    explicit PacedWindow(std::chrono::milliseconds frame)
    {
        window.resize(200, 60);
        label.setGeometry(0, 0, 200, 30);
        PaceRepaints(window, frame);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Order matters: the label needs the window as parent, and the log needs the label.
    QWidget window;
    QLabel label{&window};
    PaintLog log{label};
};

TEST(RepaintPacingTest, ChangesWithinOneFrameOfAPaintAreHeld)
{
    // An hour-long frame means nothing set during the test can reach a paint.
    PacedWindow paced(1h);
    // Painted now or held behind the showing's paint: a frame is running either way.
    paced.label.setText(QStringLiteral("primero"));
    QCoreApplication::processEvents();
    // Paints up to here come from showing and the first text, so they are discarded.
    paced.log.painted.clear();
    for (int i = 0; i < 50; ++i) {
        paced.label.setText(QString::number(i));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paced.log.painted, QStringList());
}

TEST(RepaintPacingTest, AWindowIdleForAFrameRepaintsAtOnce)
{
    PacedWindow paced(50ms);
    // Waits two frames so the window counts as idle.
    QTest::qWait(100);
    paced.log.painted.clear();
    paced.label.setText(QStringLiteral("ahora"));
    QCoreApplication::processEvents();
    EXPECT_EQ(paced.log.painted, QStringList{QStringLiteral("ahora")});
}

TEST(RepaintPacingTest, TheLastChangeHeldBackIsPaintedAtTheEndOfTheFrame)
{
    PacedWindow paced(50ms);
    for (int i = 0; i < 200; ++i) {
        paced.label.setText(QString::number(i));
        QCoreApplication::processEvents();
    }
    // Only the final text must show; the ones before it may be skipped.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !paced.log.painted.isEmpty() && paced.log.painted.back() == "199"; }, 5000))
        << "last painted: " << (paced.log.painted.isEmpty() ? "nothing" : paced.log.painted.back().toStdString());
}

}  // namespace
}  // namespace quindo::testing
