/*
 * Tests ProgressDisplay as ProgressOnHost lays it out on the fake window. Progress events from the
 * fake FTP component show the gauge, set the meter's width and the percent text, and hide the
 * gauge at 100. The busy lock on the host is checked along the way: the first event of a batch
 * locks the host's controls, and only the host or Cancel unlocks them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QLabel>

#include "connection/api/FtpErrorCodes.h"
#include "tests/transfers/ProgressOnHost.h"
#include "tests/widgets/QtPrinters.h"
#include "tests/widgets/SubsystemFixture.h"
#include "transfers/ProgressDisplay.h"

namespace quindo::testing {
namespace {

class ProgressDisplayTest : public SubsystemFixture {
protected:
    // The host disables the controls in this list while it is busy; `files` stands in for the
    // window's lists.
    ProgressDisplayTest()
    {
        host.lockedControls = {files};
        host.window.show();
    }

    // The byte counts are zero because only the percentage reaches the display.
    void Progress(std::int16_t percent) { ftp->OnFtpProgress(0, 0, percent); }
    // Locked means both the widget is disabled and the host's own flag is off.
    bool Locked() const { return !files->isEnabled() && !host.controlsEnabled; }
    bool Shown() const
    {
        // Shown also requires the cancel button to be enabled, and Hidden requires it to be
        // disabled.
        return !Gauge->isHidden() && !Meter->isHidden() && !Pct->isHidden() && !CancelBtn->isHidden()
            && CancelBtn->isEnabled();
    }
    bool Hidden() const
    {
        return Gauge->isHidden() && Meter->isHidden() && Pct->isHidden() && CancelBtn->isHidden()
            && !CancelBtn->isEnabled();
    }

    ProgressOnHost shown{host};
    RectShape* Gauge = shown.Gauge;
    RectShape* Meter = shown.Meter;
    QLabel* Pct = shown.Pct;
    ClickLabel* CancelBtn = shown.CancelBtn;
    ProgressDisplay& progress = *shown.display;
    // A control under the busy lock, as the window's lists are.
    QWidget* files = new QWidget(&host.window);
};

TEST_F(ProgressDisplayTest, EventsShowMoveAndHideTheGauge)
{
    struct Step {
        std::int16_t percent;
        bool shown;
        int meterTwips;
        const char* text;
    };
    // The meter is 1575 twips scaled by the percentage and truncated: 33 gives 519 (from 519.75),
    // 7 gives 110, 1 gives 15. Its pixel width is twips / 15, e.g. 519 / 15 = 34. Out-of-range
    // values are clamped: -5 shows 0%, 250 shows 100% and hides the gauge like 100 does.
    const std::vector<std::vector<Step>> transfers = {
        {{0, true, 0, "0%"}, {33, true, 519, "33%"}, {50, true, 787, "50%"}, {100, false, 1575, "100%"}},
        {{1, true, 15, "1%"}, {7, true, 110, "7%"}, {100, false, 1575, "100%"}},
        {{100, false, 1575, "100%"}},
        {{-5, true, 0, "0%"}, {250, false, 1575, "100%"}},
    };
    for (const auto& transfer : transfers) {
        // Each transfer starts unlocked and with the gauge hidden, since the previous transfer's
        // 100 hid it.
        host.SetControlsEnabled(true);
        ASSERT_TRUE(Gauge->isHidden());
        for (const Step& step : transfer) {
            SCOPED_TRACE(step.percent);
            Progress(step.percent);
            EXPECT_EQ(step.shown ? Shown() : Hidden(), true);
            EXPECT_EQ(progress.MeterTwips(), step.meterTwips);
            EXPECT_EQ(Meter->width(), step.meterTwips / 15);
            EXPECT_EQ(Pct->text(), QString::fromLatin1(step.text));
            // The first event of each transfer locks, and nothing in the display unlocks
            // afterwards.
            EXPECT_TRUE(Locked()) << "the lock stays on until the batch ends, 100 included";
        }
    }
}

TEST_F(ProgressDisplayTest, AFailedTransferLeavesTheDisplayForTheNextOneWithoutLockingAgain)
{
    Progress(0);
    Progress(40);
    ASSERT_TRUE(Shown());
    host.SetControlsEnabled(true);  // the batch ends after the failed file
    Progress(10);                   // the next transfer carries on with the same display
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(Locked()) << "only a first event, with the gauge hidden, sets the lock";
    EXPECT_EQ(Pct->text(), QStringLiteral("10%"));
}

// Step one fails and step two reports Cancelled, yet both are called in order and the display
// still hides and unlocks.
TEST_F(ProgressDisplayTest, CancelCallsBothStepsHidesAndUnlocksEvenWithNoTransferRunning)
{
    Progress(20);
    ASSERT_TRUE(Locked());
    ftp->callFails["CancelStepOne"] = true;
    ftp->errors["CancelStepTwo"] = FtpError::Cancelled;
    progress.Cancel();
    EXPECT_EQ(ftp->calls, (std::vector<std::string>{"CancelStepOne", "CancelStepTwo"}));
    EXPECT_TRUE(Hidden());
    EXPECT_FALSE(Locked());
    EXPECT_TRUE(recorder.log.isEmpty()) << "failures of the cancel are not reported";
}

}  // namespace
}  // namespace quindo::testing
