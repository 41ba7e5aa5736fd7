#pragma once

#include <string>

namespace quindo {

class Main;
class PaneList;

// Sends the selected files one after another, in either direction: each file
// that went through is deselected, each that failed is named in a warning and
// stays selected, so running the batch again retries exactly those.
class TransferBatch {
public:
    explicit TransferBatch(Main& main);

    void UploadSelected();
    void DownloadSelected();

private:
    enum class Direction { Upload, Download };

    void Run(Direction direction);
    void TransferOne(Direction direction, PaneList& source, int row);

    Main& m_main;
};

}  // namespace quindo
