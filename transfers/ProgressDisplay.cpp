#include "transfers/ProgressDisplay.h"

#include "ui/ClickLabel.h"
#include "ui/Look.h"
#include "app/Main.h"
#include "ui/RectShape.h"

#include <QLabel>

#include <algorithm>

namespace quindo {

namespace {
constexpr int kTwipsPerPixel = 15;
}

ProgressDisplay::ProgressDisplay(Main& main) : m_main(main), m_meterTwips(main.Meter->width() * kTwipsPerPixel)
{
    connect(main.CancelBtn, &ClickLabel::Clicked, this, &ProgressDisplay::Cancel);
    connect(main.CancelBtn, &ClickLabel::Pressed, this, [&main] { main.CancelBtn->SetBorder(true); });
    connect(main.CancelBtn, &ClickLabel::Released, this, [&main] { main.CancelBtn->SetBorder(false); });
}

void ProgressDisplay::OnFtpProgress(std::int16_t percent)
{
    // A component only reports 0 to 100; anything else is shown at the nearest end.
    const int p = std::clamp<int>(percent, 0, 100);
    if (m_main.Gauge->isHidden()) {
        m_main.SetControlsEnabled(false);
        m_main.Gauge->show();
        m_main.Meter->show();
        m_main.Pct->show();
        m_main.CancelBtn->setEnabled(true);
        m_main.CancelBtn->show();
    }
    m_meterTwips = p * (m_main.Gauge->width() * kTwipsPerPixel) / 100;
    m_main.Meter->resize(Px(m_meterTwips), m_main.Meter->height());
    m_main.Pct->setText(QStringLiteral("%1%").arg(p));
    if (p == 100) {
        // The batch lifts the lock when it ends.
        Hide();
    }
}

void ProgressDisplay::Cancel()
{
    m_main.FTP().CancelStepOne();
    m_main.FTP().CancelStepTwo();
    Hide();
    m_main.SetControlsEnabled(true);
}

void ProgressDisplay::Hide()
{
    m_main.CancelBtn->hide();
    m_main.CancelBtn->setEnabled(false);
    m_main.Gauge->hide();
    m_main.Meter->hide();
    m_main.Pct->hide();
}

}  // namespace quindo
