#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "connection/api/FtpComponent.h"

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
    // Runs event on the window thread from the event loop, as the program's event poster does.
    static void Post(std::function<void()> event);

    // Lists the receiving and sending panes, selects `name` (every file when
    // empty) and runs the batch (the timed part is the batch alone). The
    // number of files selected: 0 when the name is not listed.
    int Download(const std::string& name, bool binary);
    int Upload(const std::string& name, bool binary);
    // Seconds the last batch took, and when it started and ended.
    double Seconds() const;
    std::chrono::steady_clock::time_point BatchStart() const;
    std::chrono::steady_clock::time_point BatchEnd() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace quindo::bench
