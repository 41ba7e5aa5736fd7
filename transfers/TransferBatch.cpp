#include "transfers/TransferBatch.h"

#include <QLabel>

#include "connection/BusyLock.h"
#include "connection/WindowHost.h"
#include "core/TextRules.h"
#include "core/Windows1252.h"
#include "panes/PaneList.h"
#include "transfers/DestinationName.h"
#include "ui/Platform.h"

namespace quindo {

namespace {

const QString kSending = QStringLiteral("Enviando fichero: %1 hacia el servidor FTP. Esperar...");
const QString kReceiving = QStringLiteral("Recibiendo fichero: %1 desde el servidor FTP. Esperar...");
const QString kUploadFailed = QStringLiteral("No puede transferirse el fichero: %1");
const QString kDownloadFailed = QStringLiteral("No puede transferirse el fichero %1");

QString Shown(const std::string& name)
{
    return QString::fromStdString(DisplayName(name));
}

// The name of the selected file after row, "" when row is the last.
std::string NextSelected(PaneList& source, int row)
{
    for (int next = row + 1; next < source.Count(); ++next) {
        if (source.IsSelected(next))
            return source.Raw(next);
    }
    return {};
}

}  // namespace

TransferBatch::TransferBatch(WindowHost& host, Controls controls) : m_host(host), m_controls(controls) { }

void TransferBatch::UploadSelected()
{
    Run(Direction::Upload);
}

void TransferBatch::DownloadSelected()
{
    Run(Direction::Download);
}

void TransferBatch::Run(Direction direction)
{
    const bool upload = direction == Direction::Upload;
    PaneList& source = upload ? *m_controls.LocalFiles : *m_controls.RemoteFiles;
    if (!source.AnySelected()) {
        platform().Beep();
        return;
    }
    {
        const BusyLock busy(m_host);
        const int count = source.Count();
        for (int row = 0; row < count; ++row) {
            // The list can be rebuilt under the batch (a drive change, or after a
            // cancel lifted the lock); positions past its new end no longer exist.
            if (row >= source.Count())
                break;
            if (!source.IsSelected(row))
                continue;
            if (!upload)
                m_host.FTP().AnnounceNextGet(NextSelected(source, row));
            TransferOne(direction, source, row);
        }
    }
    platform().Beep();
    const QString shownBeforeRefresh = m_controls.EstadoFTP->text();
    if (upload)
        m_host.RefreshRemote();
    else
        m_host.RefreshLocal();
    m_controls.RemoteFiles->ClearCurrent();
    m_controls.LocalFiles->ClearCurrent();
    // The batch's own text goes; a text the refresh left (why the server's
    // folder could not be read) stays, or the empty list would pass for an empty folder.
    if (m_controls.EstadoFTP->text() == shownBeforeRefresh)
        m_controls.EstadoFTP->clear();
    platform().YieldEvents();
}

void TransferBatch::TransferOne(Direction direction, PaneList& source, int row)
{
    FtpComponent& ftp = m_host.FTP();
    const bool upload = direction == Direction::Upload;
    if (upload)
        ftp.BinaryTransfer = m_host.BinaryChosen();
    // The texts show the name trimmed; the calls get it exactly as listed, since " informe.txt"
    // and "informe.txt" are two files and the trimmed name may be the other one, or none.
    const std::string name = source.Raw(row);
    const QString shown = Shown(Trim(name));
    m_controls.EstadoFTP->setText((upload ? kSending : kReceiving).arg(shown));
    platform().YieldEvents();
    if (!upload) {
        ftp.BinaryTransfer = m_host.BinaryChosen();
        platform().YieldEvents();
    }
    const std::string destination = DestinationName(name, m_host.LowerCaseNames());
    const bool failed = m_host.CallFailed([&] {
        if (upload)
            return ftp.PutFile(name, destination);
        const bool called = ftp.GetFile(destination, name);
        platform().YieldEvents();
        return called;
    });
    // The list may have been rebuilt while the file travelled.
    const bool stillListed = row < source.Count();
    if (!failed) {
        if (stillListed)
            source.SetSelected(row, false);
        return;
    }
    platform().ShowMessage(MessageIcon::Exclamation, (upload ? kUploadFailed : kDownloadFailed).arg(shown), kAppTitle);
}

}  // namespace quindo
