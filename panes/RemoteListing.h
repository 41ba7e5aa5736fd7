#pragma once

namespace quindo {

class Main;

// Fills the remote pane from the server's long listing, one line at a time.
class RemoteListing {
public:
    explicit RemoteListing(Main& main);

    void RefreshRemote();

private:
    Main& m_main;
};

}  // namespace quindo
