#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/Main.h"
#include "panes/PaneList.h"
#include "tests/widgets/PaneListActions.h"
#include "tests/widgets/ScriptedWidgetTest.h"

namespace quindo::testing {

// A main window over a scripted component, with the platform recorder in place.
// By default the window's first activation opens no login dialog: tests that
// take that default work on one part of the window alone.
class MainWindowFixture : public ScriptedWidgetTest {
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
    // The next login dialog is filled for 127.0.0.1:port, with the settings
    // file in programDirectory and no initial directory, and accepted.
    void ScriptLogin(const std::filesystem::path& programDirectory, std::uint16_t port, const char* user,
                     const char* password);

    const Main::FirstActivation firstActivation;
    std::unique_ptr<Main> main;
};

}  // namespace quindo::testing
