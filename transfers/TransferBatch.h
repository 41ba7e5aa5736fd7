#pragma once

#include <string>

class QLabel;

namespace quindo {

class PaneList;
class WindowHost;

// Sends the selected files one after another, in either direction: each file
// that went through is deselected, each that failed is named in a warning and
// stays selected, so running the batch again retries exactly those.
class TransferBatch {
public:
    struct Controls {
        PaneList* LocalFiles;
        PaneList* RemoteFiles;
        QLabel* EstadoFTP;
    };

    TransferBatch(WindowHost& host, Controls controls);

    void UploadSelected();
    void DownloadSelected();

private:
    enum class Direction { Upload, Download };

    void Run(Direction direction);
    void TransferOne(Direction direction, PaneList& source, int row);

    WindowHost& m_host;
    Controls m_controls;
};

}  // namespace quindo
