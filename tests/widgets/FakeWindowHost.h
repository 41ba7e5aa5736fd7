#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "connection/WindowHost.h"
#include "tests/widgets/FakeFtp.h"

namespace quindo::testing {

// Stands in for the main window under one subsystem: a plain window that holds
// the controls a test makes for it, over a scripted component. It records what
// the subsystem asked of it and runs the refreshes a test hands it, so the
// panes and transfers suites need nothing of the real window.
class FakeWindowHost final : public WindowHost {
public:
    FakeWindowHost();

    FtpComponent& FTP() const override { return *m_component; }
    QWidget& Window() override { return window; }
    std::int16_t LastFtpError() const override { return m_lastFtpError; }
    void ClearLastFtpError() override { m_lastFtpError = 0; }
    bool CallFailed(const std::function<bool()>& call) override;
    void SetControlsEnabled(bool enabled) override;
    void ShowModalWindow(QDialog& dialog) override;
    void RefreshLocal() override;
    void RefreshRemote() override;
    // No subsystem under test opens the help page: that is the window's own command.
    void LlamaAyuda() override { }
    bool BinaryChosen() const override { return binary; }
    bool LowerCaseNames() const override { return lowerCase; }

    // A real component in place of the scripted one, for the tests against a server,
    // with the progress and reconnection handlers set on the scripted one; it must
    // go before the host does.
    void UseComponent(FtpComponent& component);

    QWidget window;
    FakeFtp ftp;
    // The transfer options, as the window starts with them.
    bool binary = true;
    bool lowerCase = true;
    // The busy lock: its state, and the test's controls it takes in and out of use.
    bool controlsEnabled = true;
    std::vector<QWidget*> lockedControls;
    // What runs when the subsystem asks for a pane to be listed again (nothing when empty).
    std::function<void()> refreshLocal;
    std::function<void()> refreshRemote;
    // How often the window was activated again after one of the program's dialogs.
    int activations = 0;

private:
    void HearErrors(FtpComponent& component);

    FtpComponent* m_component = &ftp;
    std::int16_t m_lastFtpError = 0;
};

}  // namespace quindo::testing
