#pragma once

#include "connection/FtpComponent.h"

#include <memory>
#include <string>

namespace quindo::bench {

// The program's main window, offscreen, over a component the caller keeps
// and has connected: a file is selected in its pane and sent by the transfer
// batch, with the progress display on, as the arrows send it.
class TransferWindow {
public:
    // Creates the application (offscreen unless QT_QPA_PLATFORM says otherwise),
    // shows the window and takes over the component's events, passing them on
    // to `errors` and `progress` as well as to the window.
    TransferWindow(int& argc, char** argv, FtpComponent& ftp, decltype(FtpComponent::OnFtpError) errors,
                   decltype(FtpComponent::OnFtpProgress) progress);
    ~TransferWindow();

    static void ProcessEvents();

    // Lists the receiving and sending panes, selects `name` and runs the batch
    // (the timed part is the batch alone). False when the name is not listed.
    bool Download(const std::string& name, bool binary);
    bool Upload(const std::string& name, bool binary);
    // Seconds the last batch took.
    double Seconds() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace quindo::bench
