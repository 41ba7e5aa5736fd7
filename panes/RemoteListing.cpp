#include "panes/RemoteListing.h"

#include <QLabel>

#include "connection/WindowHost.h"
#include "core/ListingClassifier.h"
#include "core/Windows1252.h"
#include "panes/PaneList.h"
#include "ui/Platform.h"

namespace quindo {

namespace {
const QString kListingStatus = QStringLiteral("Obteniendo Lista de Ficheros del servidor FTP. Esperar...");
// The size asked for in each read; the component delivers one listing line per read.
constexpr std::int16_t kReadSize = 512;
}  // namespace

RemoteListing::RemoteListing(WindowHost& host, Controls controls) : m_host(host), m_controls(controls) { }

void RemoteListing::Prepare()
{
    m_host.SetControlsEnabled(false);
    m_controls.RemoteFiles->Clear();
    m_controls.RemoteDirectories->Clear();
    m_controls.EstadoFTP->setText(kListingStatus);
    platform().YieldEvents();
}

void RemoteListing::Read()
{
    platform().SetHourglass();
    m_controls.RemotePWD->clear();
    ReadListing();
    m_host.SetControlsEnabled(true);
    platform().SetDefaultPointer();
}

void RemoteListing::Finish()
{
    m_controls.RemotePWD->setText(QString::fromStdString(DisplayName(m_host.FTP().RemoteDirectory())));
    platform().SetDefaultPointer();
    m_controls.EstadoFTP->clear();
}

void RemoteListing::ReadListing()
{
    FtpComponent& ftp = m_host.FTP();
    // A listing that cannot be opened is not read: the lists stay empty, and
    // closing it is still asked for so that the component ends any half-open state.
    if (ftp.OpenListing("", true)) {
        for (bool first = true;; first = false) {
            ftp.ReadCount = kReadSize;
            std::string record = ftp.ReadText();
            // A failed read delivers nothing, which ends the loop like the listing's end.
            if (ftp.ReadCount <= 0)
                break;
            // The name is a view into the record: the list copies it into its store once.
            const ListingLine line = ReadListingLine(record, first);
            if (line.outcome == ListingOutcome::File)
                m_controls.RemoteFiles->AddItem(line.name);
            else if (line.outcome == ListingOutcome::Directory)
                m_controls.RemoteDirectories->AddItem(line.name);
        }
    }
    ftp.CloseListing();
}

}  // namespace quindo
