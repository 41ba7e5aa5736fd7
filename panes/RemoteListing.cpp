#include "panes/RemoteListing.h"

#include <QLabel>

#include "connection/BusyLock.h"
#include "connection/WindowHost.h"
#include "connection/api/FtpErrorCodes.h"
#include "core/ListingClassifier.h"
#include "core/Windows1252.h"
#include "panes/PaneList.h"
#include "panes/PaneTexts.h"
#include "ui/Platform.h"

namespace quindo {

namespace {
const QString kListingStatus = QStringLiteral("Obteniendo Lista de Ficheros del servidor FTP. Esperar...");
// The size asked for in each read; the component delivers one listing line per read.
constexpr std::int16_t kReadSize = 512;

QString Why(std::int16_t code)
{
    using namespace PaneTexts;
    switch (code) {
    case FtpError::DataConnectionFailed: return kWhyDataConnection;
    // A server that takes PROT P and then lists in the clear fails here.
    case FtpError::TlsHandshakeFailed: return kWhyDataEncryption;
    case FtpError::CommandRefused: return kWhyRefused;
    case FtpError::TimedOut:
    case FtpError::TlsTimedOut: return kWhyTimedOut;
    case FtpError::NotConnected: return kWhyClosed;
    case FtpError::BadReply: return kWhyBadReply;
    case FtpError::ListingTooLong: return kWhyTooLong;
    default: return kWhyOther.arg(code);
    }
}

}  // namespace

RemoteListing::RemoteListing(WindowHost& host, Controls controls) : m_host(host), m_controls(controls) { }

void RemoteListing::Refresh()
{
    if (m_reading) {
        // The running listing lifts the lock when it ends; held again in case a handler lifted it.
        m_host.SetControlsEnabled(false);
        Prepare();
        return;
    }
    m_reading = true;
    {
        const BusyLock busy(m_host);
        Prepare();
        Read();
    }
    // However the listing ended, the pointer is the default again.
    platform().SetDefaultPointer();
    m_reading = false;
    Finish();
}

void RemoteListing::Prepare()
{
    m_controls.RemoteFiles->Clear();
    m_controls.RemoteDirectories->Clear();
    m_controls.EstadoFTP->setText(kListingStatus);
    platform().YieldEvents();
}

void RemoteListing::Read()
{
    platform().SetHourglass();
    m_controls.RemotePWD->clear();
    m_failure = ReadListing();
}

void RemoteListing::Finish()
{
    m_controls.RemotePWD->setText(QString::fromStdString(DisplayName(m_host.FTP().RemoteDirectory())));
    platform().SetDefaultPointer();
    // Empty clears it.
    m_controls.EstadoFTP->setText(m_failure);
}

QString RemoteListing::ReadListing()
{
    FtpComponent& ftp = m_host.FTP();
    // The first failure says why; the calls after it may only echo it. The
    // code is not cleared between the calls, so that the last one raised stays
    // for the window as it always did.
    m_host.ClearLastFtpError();
    std::int16_t failure = 0;
    bool failed = false;
    const auto check = [&](bool called) {
        if (!failed && (!called || m_host.LastFtpError() >= FtpError::FirstFailure)) {
            failed = true;
            failure = m_host.LastFtpError();
        }
        return called;
    };
    // A listing that cannot be opened is not read: the lists stay empty, and
    // closing it is still asked for so that the component ends any half-open state.
    if (check(ftp.OpenListing("", true))) {
        for (bool first = true;; first = false) {
            ftp.ReadCount = kReadSize;
            std::string record = ftp.ReadText();
            check(true);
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
    check(ftp.CloseListing());
    return failed ? PaneTexts::kListingFailed.arg(Why(failure)) : QString();
}

}  // namespace quindo
