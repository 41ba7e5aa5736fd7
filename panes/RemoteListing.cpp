#include "panes/RemoteListing.h"

#include "app/Main.h"
#include "ui/Platform.h"
#include "core/Windows1252.h"
#include "core/ListingClassifier.h"
#include "panes/PaneList.h"

#include <QLabel>

namespace quindo {

namespace {
const QString kListingStatus = QStringLiteral("Obteniendo Lista de Ficheros del servidor FTP. Esperar...");
// The size asked for in each read; the component delivers one listing line per read.
constexpr std::int16_t kReadSize = 512;
}  // namespace

RemoteListing::RemoteListing(Main& main) : m_main(main)
{
}

void RemoteListing::RefreshRemote()
{
    m_main.SetControlsEnabled(false);
    m_main.RemoteFiles->Clear();
    m_main.RemoteDirectories->Clear();
    m_main.EstadoFTP->setText(kListingStatus);
    platform().YieldEvents();
    // A call made while a listing runs (from an event handled inside it)
    // leaves that listing to finish and restore the window.
    if (m_main.RefreshingRemote)
        return;

    m_main.RefreshingRemote = true;
    platform().SetHourglass();
    m_main.RemotePWD->clear();
    ReadListing();
    m_main.SetControlsEnabled(true);
    platform().SetDefaultPointer();
    m_main.RefreshingRemote = false;
    m_main.RemotePWD->setText(QString::fromStdString(DisplayName(m_main.FTP().RemoteDirectory())));
    platform().SetDefaultPointer();
    m_main.EstadoFTP->clear();
}

void RemoteListing::ReadListing()
{
    FtpComponent& ftp = m_main.FTP();
    // A listing that cannot be opened is not read: the lists stay empty, and
    // closing it is still asked for so that the component ends any half-open state.
    if (ftp.OpenListing("", true)) {
        for (bool first = true;; first = false) {
            ftp.ReadCount = kReadSize;
            std::string record = ftp.ReadText();
            // A failed read delivers nothing, which ends the loop like the listing's end.
            if (ftp.ReadCount <= 0)
                break;
            ListingEntry entry = ClassifyListingLine(record, first);
            if (entry.outcome == ListingOutcome::File)
                m_main.RemoteFiles->AddItem(std::move(entry.name));
            else if (entry.outcome == ListingOutcome::Directory)
                m_main.RemoteDirectories->AddItem(std::move(entry.name));
        }
    }
    ftp.CloseListing();
}

}  // namespace quindo
