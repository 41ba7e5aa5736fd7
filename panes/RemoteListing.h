#pragma once

namespace quindo {

class Main;

// Fills the remote pane from the server's long listing, one line at a time;
// each name keeps the server's bytes and is shown decoded.
class RemoteListing {
public:
    explicit RemoteListing(Main& main);

    // Lists the server's working directory into RemoteDirectories and
    // RemoteFiles and shows it in RemotePWD. However the listing ends, the
    // controls are enabled, the pointer is the default and the status line
    // is empty afterwards; failures are not reported here.
    void RefreshRemote();

private:
    void ReadListing();

    Main& m_main;
};

}  // namespace quindo
