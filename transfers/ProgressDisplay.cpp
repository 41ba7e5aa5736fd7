#include "transfers/ProgressDisplay.h"

#include <algorithm>

#include <QLabel>

#include "connection/WindowHost.h"
#include "ui/ClickLabel.h"
#include "ui/Look.h"
#include "ui/RectShape.h"

namespace quindo {

ProgressDisplay::ProgressDisplay(WindowHost& host, Controls controls)
    : m_host(host), m_controls(controls), m_meterTwips(controls.Meter->width() * kTwipsPerPixel)
{ }

void ProgressDisplay::OnFtpProgress(std::int16_t percent)
{
    // A component only reports 0 to 100; anything else is shown at the nearest end.
    const int p = std::clamp<int>(percent, 0, 100);
    if (m_controls.Gauge->isHidden()) {
        m_host.SetControlsEnabled(false);
        m_controls.Gauge->show();
        m_controls.Meter->show();
        m_controls.Pct->show();
        m_controls.CancelBtn->setEnabled(true);
        m_controls.CancelBtn->show();
    }
    m_meterTwips = p * (m_controls.Gauge->width() * kTwipsPerPixel) / 100;
    m_controls.Meter->resize(Px(m_meterTwips), m_controls.Meter->height());
    m_controls.Pct->setText(QStringLiteral("%1%").arg(p));
    if (p == 100) {
        // The batch lifts the lock when it ends.
        Hide();
    }
}

void ProgressDisplay::Cancel()
{
    m_host.FTP().CancelStepOne();
    m_host.FTP().CancelStepTwo();
    Hide();
    m_host.SetControlsEnabled(true);
}

void ProgressDisplay::Hide()
{
    // Hidden with the focus, the button would hand it to the next Tab stop
    // still enabled: the "Ayuda" picture while the lock holds. The window keeps
    // it instead, and the end of the lock gives it back where it was before.
    QWidget& window = m_host.Window();
    if (window.focusWidget() == m_controls.CancelBtn)
        window.setFocus(Qt::OtherFocusReason);
    m_controls.CancelBtn->hide();
    m_controls.CancelBtn->setEnabled(false);
    m_controls.Gauge->hide();
    m_controls.Meter->hide();
    m_controls.Pct->hide();
}

}  // namespace quindo
