#pragma once

#include <cstdint>
#include <memory>

#include "connection/api/FtpComponent.h"

namespace quindo::bench {

// The program's main window, offscreen, listing through a component that the
// caller keeps and has connected: times the whole listing path of the remote
// pane (reads, classification, the sorted lists, painting between reads).
class ListWindow {
public:
    // Creates the application (offscreen unless QT_QPA_PLATFORM says otherwise) and shows the window.
    ListWindow(int& argc, char** argv, FtpComponent& ftp);
    ~ListWindow();

    // What the program's event hook does while the component waits.
    static void ProcessEvents();

    // Runs RefreshRemote; returns the names it listed, directories and files.
    long Refresh();
    // Leaves the window connected and idle for that long, its event loop running.
    void Idle(int seconds);
    // The listing lines delivered and the bytes they held, over every Refresh().
    long Lines() const;
    std::int64_t Bytes() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace quindo::bench
