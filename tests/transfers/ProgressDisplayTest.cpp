#include "transfers/ProgressDisplay.h"
#include "app/Main.h"
#include "connection/api/FtpErrorCodes.h"
#include "panes/PaneList.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "ui/ClickLabel.h"
#include "ui/RectShape.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quindo::testing {
namespace {

class ProgressDisplayTest : public MainWindowFixture {
protected:
    ProgressDisplayTest() { main->show(); }

    void Progress(std::int16_t percent) { ftp->OnFtpProgress(0, 0, percent); }
    bool Locked() const { return !main->LocalFiles->isEnabled() && !main->Image5->isEnabled(); }
    bool Shown() const
    {
        return !main->Gauge->isHidden() && !main->Meter->isHidden() && !main->Pct->isHidden()
            && !main->CancelBtn->isHidden() && main->CancelBtn->isEnabled();
    }
    bool Hidden() const
    {
        return main->Gauge->isHidden() && main->Meter->isHidden() && main->Pct->isHidden()
            && main->CancelBtn->isHidden() && !main->CancelBtn->isEnabled();
    }
};

TEST_F(ProgressDisplayTest, EventsShowMoveAndHideTheGauge)
{
    struct Step {
        std::int16_t percent;
        bool shown;
        int meterTwips;
        const char* text;
    };
    const std::vector<std::vector<Step>> transfers = {
        {{0, true, 0, "0%"}, {33, true, 519, "33%"}, {50, true, 787, "50%"}, {100, false, 1575, "100%"}},
        {{1, true, 15, "1%"}, {7, true, 110, "7%"}, {100, false, 1575, "100%"}},
        {{100, false, 1575, "100%"}},
        {{-5, true, 0, "0%"}, {250, false, 1575, "100%"}},
    };
    for (const auto& transfer : transfers) {
        main->SetControlsEnabled(true);
        ASSERT_TRUE(main->Gauge->isHidden());
        for (const Step& step : transfer) {
            SCOPED_TRACE(step.percent);
            Progress(step.percent);
            EXPECT_EQ(step.shown ? Shown() : Hidden(), true);
            EXPECT_EQ(main->Progress().MeterTwips(), step.meterTwips);
            EXPECT_EQ(main->Meter->width(), step.meterTwips / 15);
            EXPECT_EQ(main->Pct->text(), QString::fromLatin1(step.text));
            EXPECT_TRUE(Locked()) << "the lock stays on until the batch ends, 100 included";
        }
    }
}

TEST_F(ProgressDisplayTest, AFailedTransferLeavesTheDisplayForTheNextOneWithoutLockingAgain)
{
    Progress(0);
    Progress(40);
    ASSERT_TRUE(Shown());
    main->SetControlsEnabled(true);  // the batch ends after the failed file
    Progress(10);                    // the next transfer carries on with the same display
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(Locked()) << "only a first event, with the gauge hidden, sets the lock";
    EXPECT_EQ(main->Pct->text(), QStringLiteral("10%"));
}

TEST_F(ProgressDisplayTest, CancelCallsBothStepsHidesAndUnlocksEvenWithNoTransferRunning)
{
    Progress(20);
    ASSERT_TRUE(Locked());
    ftp->callFails["CancelStepOne"] = true;
    ftp->errors["CancelStepTwo"] = FtpError::Cancelled;
    QTest::mouseClick(main->CancelBtn, Qt::LeftButton);
    EXPECT_EQ(ftp->calls, (std::vector<std::string>{"CancelStepOne", "CancelStepTwo"}));
    EXPECT_TRUE(Hidden());
    EXPECT_FALSE(Locked());
    EXPECT_TRUE(recorder.log.isEmpty()) << "failures of the cancel are not reported";
}

TEST_F(ProgressDisplayTest, CancelButtonShowsABorderOnlyWhileHeld)
{
    Progress(5);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(main->CancelBtn, button, {}, QPoint(5, 5));
        EXPECT_TRUE(main->CancelBtn->HasBorder());
        QTest::mouseRelease(main->CancelBtn, button, {}, QPoint(-30, -30));
        EXPECT_FALSE(main->CancelBtn->HasBorder());
    }
    EXPECT_TRUE(ftp->calls.empty()) << "a release off the button cancels nothing";
}

}  // namespace
}  // namespace quindo::testing
