#include "transfers/TransferBatch.h"

#include "ui/ClickLabel.h"
#include "app/Main.h"
#include "ui/Platform.h"
#include "core/TextRules.h"
#include "core/Windows1252.h"
#include "connection/FtpErrorCodes.h"
#include "connection/LastFtpError.h"
#include "panes/PaneList.h"
#include "transfers/DestinationName.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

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

}  // namespace

TransferBatch::TransferBatch(Main& main) : m_main(main)
{
    QObject::connect(main.HaciaRemoto, &ClickLabel::Clicked, &main, [this] { UploadSelected(); });
    QObject::connect(main.HaciaLocal, &ClickLabel::Clicked, &main, [this] { DownloadSelected(); });
}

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
    if (!(upload ? m_main.SelLocal() : m_main.SelRemote())) {
        platform().Beep();
        return;
    }
    PaneList& source = upload ? *m_main.LocalFiles : *m_main.RemoteFiles;
    m_main.SetControlsEnabled(false);
    const int count = source.Count();
    for (int row = 0; row < count; ++row) {
        // The list can be rebuilt under the batch (a drive change, or after a
        // cancel lifted the lock); positions past its new end no longer exist.
        if (row >= source.Count())
            break;
        if (source.IsSelected(row))
            TransferOne(direction, source, row);
    }
    m_main.SetControlsEnabled(true);
    platform().Beep();
    if (upload)
        m_main.RefreshRemote();
    else
        m_main.RefreshLocal();
    m_main.RemoteFiles->ClearCurrent();
    m_main.LocalFiles->ClearCurrent();
    m_main.EstadoFTP->clear();
    platform().YieldEvents();
}

void TransferBatch::TransferOne(Direction direction, PaneList& source, int row)
{
    FtpComponent& ftp = m_main.FTP();
    const bool upload = direction == Direction::Upload;
    if (upload)
        ftp.BinaryTransfer = m_main.BinaryMode->isChecked();
    const std::string name = Trim(source.Raw(row));
    m_main.EstadoFTP->setText((upload ? kSending : kReceiving).arg(Shown(name)));
    platform().YieldEvents();
    if (!upload) {
        ftp.BinaryTransfer = m_main.BinaryMode->isChecked();
        platform().YieldEvents();
    }
    LastFtpError = 0;
    const std::string destination = DestinationName(name, m_main.Minus->isChecked());
    if (upload) {
        ftp.PutFile(name, destination);
    } else {
        ftp.GetFile(destination, name);
        platform().YieldEvents();
    }
    // The list may have been rebuilt while the file travelled.
    const bool stillListed = row < source.Count();
    if (LastFtpError < FtpError::FirstFailure) {
        if (stillListed)
            source.SetSelected(row, false);
        return;
    }
    platform().ShowMessage(MessageIcon::Exclamation, (upload ? kUploadFailed : kDownloadFailed).arg(Shown(name)),
                           kAppTitle);
}

}  // namespace quindo
