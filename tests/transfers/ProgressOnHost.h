#pragma once

#include <optional>

#include <QLabel>

#include "tests/widgets/FakeWindowHost.h"
#include "transfers/ProgressDisplay.h"
#include "ui/ClickLabel.h"
#include "ui/Look.h"
#include "ui/RectShape.h"

namespace quindo::testing {

// The progress display on the stand-in window, laid out as the main window has
// it (a gauge of 1575 twips), hidden until a transfer starts and moved by the
// component's progress events.
struct ProgressOnHost {
    explicit ProgressOnHost(FakeWindowHost& host)
        : Gauge(new RectShape(QColor(Qt::black), QColor(), &host.window)),
          Meter(new RectShape(QColor(), kYellow, &host.window)), Pct(new QLabel(&host.window)),
          CancelBtn(new ClickLabel(&host.window))
    {
        Gauge->setGeometry(Px(4800), Px(360), Px(1575), Px(255));
        Meter->setGeometry(Px(4800), Px(360), Px(735), Px(255));
        Pct->setGeometry(Px(4800), Px(120), Px(1575), Px(255));
        CancelBtn->setGeometry(Px(4440), Px(5160), Px(495), Px(495));
        for (QWidget* control : std::initializer_list<QWidget*>{Gauge, Meter, Pct, CancelBtn})
            control->hide();
        CancelBtn->setEnabled(false);
        // Made with the meter at its laid-out width, as the window makes it.
        display.emplace(host, ProgressDisplay::Controls{Gauge, Meter, Pct, CancelBtn});
        host.ftp.OnFtpProgress = [this](std::int64_t, std::int64_t, std::int16_t percent) {
            display->OnFtpProgress(percent);
        };
    }

    RectShape* Gauge;
    RectShape* Meter;
    QLabel* Pct;
    ClickLabel* CancelBtn;
    std::optional<ProgressDisplay> display;
};

}  // namespace quindo::testing
