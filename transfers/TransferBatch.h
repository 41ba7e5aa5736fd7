#pragma once

namespace quindo {

class Main;

// Sends the selected files one after another, in either direction.
class TransferBatch {
public:
    explicit TransferBatch(Main& main);

    void UploadSelected();
    void DownloadSelected();

private:
    Main& m_main;
};

}  // namespace quindo
