#pragma once

#include "app/Main.h"
#include "panes/PaneList.h"
#include "tests/widgets/FakeFtp.h"
#include "tests/widgets/PlatformRecorder.h"

#include <QPoint>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace quindo::testing {

// A main window over a scripted component, with the platform recorder in place.
// By default the window's first activation opens no login dialog: tests that
// take that default work on one part of the window alone.
class MainWindowFixture : public ::testing::Test {
protected:
    explicit MainWindowFixture(Main::FirstActivation first = Main::FirstActivation::HidesFramesOnly);
    // The window goes before anything the test made for it (servers, directories).
    void TearDown() override;

    // A fresh window over a fresh scripted component, in place of the last one.
    void MakeWindow();
    void MakeWindow(std::unique_ptr<FakeFtp> fake);
    // A fresh window over this component (a real one, for the tests against a server); `ftp` is then null.
    void MakeWindow(std::unique_ptr<FtpComponent> component);

    // Shows the window and waits until it is exposed.
    void ShowWindow();

    // The entries of a pane list as shown, in order.
    static QStringList Names(PaneList& list);
    // The row showing `text`; a failure of the test and -1 when none does.
    static int Row(PaneList& list, const QString& text);
    // The entries of a pane list that are selected, as shown, in order.
    static QStringList Selected(PaneList& list);
    // Selects the entries showing these texts.
    static void Select(PaneList& list, const QStringList& texts);
    // A click, and a double-click, on the entry showing `text`, as the user makes them.
    static void Click(PaneList& list, const QString& text);
    static void DoubleClick(PaneList& list, const QString& text);

    // Every call made of the scripted component, as it recorded them ("ChangeDirectory|pub").
    QStringList Calls() const;
    // The same with each listing, OpenListing to CloseListing, as the one word "list".
    QStringList Operations() const;

    // The next directory-name dialog gets this answer and "Aceptar", or is cancelled when it is empty.
    void Answer(const QString& typed);

    PlatformRecorder recorder;
    const Main::FirstActivation firstActivation;
    FakeFtp* ftp = nullptr;
    std::unique_ptr<Main> main;

private:
    static QPoint PlaceOf(PaneList& list, const QString& text);
};

}  // namespace quindo::testing
