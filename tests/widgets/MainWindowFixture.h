#pragma once

#include "app/Main.h"
#include "panes/PaneList.h"
#include "tests/widgets/FakeFtp.h"
#include "tests/widgets/PlatformRecorder.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace quindo::test {

// A main window over a scripted component, with the platform recorder in place.
// The window is marked activated, so that showing it opens no login dialog:
// tests that use it work on one part of the window alone.
class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture();

    // Shows the window and waits until it is exposed.
    void ShowWindow();

    // The entries of a pane list as shown, in order.
    static QStringList Names(PaneList& list);
    // The row showing `text`; a failure of the test and -1 when none does.
    static int Row(PaneList& list, const QString& text);
    // Selects the entries showing these texts.
    static void Select(PaneList& list, const QStringList& texts);

    PlatformRecorder recorder;
    FakeFtp* ftp = nullptr;
    std::unique_ptr<Main> main;
};

}  // namespace quindo::test
