/*
 * Checks the pure corner computation for centring an outer size on a screen rectangle, and that a
 * real window is centred at its first showing but not when shown again.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "ui/Centring.h"

namespace quindo::testing {
namespace {

TEST(CentringTest, TheCornerComesFromTheScreenAndTheOuterSizeInWholeTwips)
{
    struct Row {
        const char* what;
        QRect screen;
        QSize outer;
        QPoint corner;
    };
    // Twips are fifteen to the pixel; half a pixel is dropped either way.
    const Row rows[] = {
        {"main window with a 31-pixel caption", {0, 0, 1024, 768}, {631, 431}, {196, 168}},
        {"login dialog framed, odd sizes", {0, 0, 1280, 1024}, {433, 262}, {423, 381}},
        {"a primary screen that does not start at the origin", {1920, 0, 1280, 1024}, {433, 262}, {2343, 381}},
        {"as large as the screen", {0, 0, 800, 600}, {800, 600}, {0, 0}},
        {"larger than the screen: off its top-left corner", {0, 0, 400, 300}, {631, 431}, {-115, -65}},
    };
    // Example: 631×431 on 1024×768 gives (1024−631)/2 = 196.5 → 196 and (768−431)/2 = 168.5 → 168;
    // an oversized window goes negative, (400−631)/2 = −115.5 → −115; an offset screen adds its
    // left edge, 1920 + 423.5 → 2343.
    for (const Row& row : rows) {
        // Both rules must land on the same corner in every row.
        for (const CentringRule rule : {CentringRule::ByDifference, CentringRule::ByHalves}) {
            SCOPED_TRACE(std::string(row.what) + (rule == CentringRule::ByHalves ? ", by halves" : ", by difference"));
            EXPECT_EQ(CentredOn(row.screen, row.outer, rule), row.corner);
        }
    }
}

TEST(CentringTest, AWindowIsCentredAtItsFirstShowingOnly)
{
    QWidget window(nullptr, Qt::Window);
    window.setFixedSize(300, 200);
    // Set before any show, so the later move to (5, 5) is overridden by centring at the first
    // show.
    CentreAtFirstShowing(window, CentringRule::ByDifference);
    window.move(5, 5);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Compared against the frame size, so the outer frame, caption included, is what gets centred.
    EXPECT_EQ(window.pos(), CentredOn(screen, window.frameGeometry().size(), CentringRule::ByDifference));

    // Where the user puts it afterwards, it stays, hidden and shown again.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.move(10, 20);
    // Hiding and showing again must not re-centre.
    window.hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.pos(), QPoint(10, 20));
}

}  // namespace
}  // namespace quindo::testing
