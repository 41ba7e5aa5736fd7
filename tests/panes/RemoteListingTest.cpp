/*
 * Drives the remote listing against the fixture's fake component `ftp`, with no network. Prepare
 * sets the fake to /home/ftp with a mixed listing, and seeds the pane with an earlier entry and
 * path. Take records the pane's state either from inside a fake call or after the listing.
 * ExpectIdleAfterwards checks the final state, which must be the same for a successful listing and
 * a failed one apart from the status line. The tests cover the state during the listing, the
 * sequence of calls, names kept as bytes, failures of either listing call, a TLS failure and an
 * empty listing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QLabel>

#include "connection/api/FtpErrorCodes.h"
#include "panes/PaneList.h"
#include "panes/RemoteListing.h"
#include "tests/panes/RemoteSideOnHost.h"
#include "tests/widgets/PaneListActions.h"
#include "tests/widgets/QtPrinters.h"
#include "tests/widgets/SubsystemFixture.h"

namespace quindo::testing {
namespace {

// The status text the pane shows while a listing is in progress.
const QString kListingStatus = QStringLiteral("Obteniendo Lista de Ficheros del servidor FTP. Esperar...");

// The "total" header and the ".." entry must not reach either list. The DOS-style "<DIR>" line
// must become a directory, and the last line ends in LF only.
const std::vector<std::string> kListing{
    "total 24\r\n",
    "drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 pub\r\n",
    "drwxr-xr-x   2 ftp   ftp    512 Sep 10 12:00 ..\r\n",
    "-rw-r--r--   1 ftp   ftp    980 Sep 10 12:00 leeme.txt\r\n",
    "-rw-r--r--   1 ftp   ftp    100 Sep 10 12:00 mi fichero.txt\r\n",
    "09-10-97  12:00PM       <DIR>          Datos\r\n",
    "-rw-r--r--   1 ftp   ftp    100 Sep 10 12:00 ba\xF1o.txt\r\n",
    "-rw-r--r--   1 ftp   ftp    100 Sep 10 12:00 Acta.doc\n",
};
// Expected lists, sorted ignoring case; the "viejo.txt" seeded by Prepare must not appear in them.
const QStringList kDirectories{"Datos", "pub"};
const QStringList kFiles{"Acta.doc", "baño.txt", "leeme.txt", "mi fichero.txt"};

// The window's state while a listing runs, or once it is over.
struct Snapshot {
    // Taken from the file list's enabled state; the host's own lock is checked apart in
    // ExpectIdleAfterwards.
    bool controlsEnabled;
    bool hourglass;
    QString status;
    QString remotePwd;
    QStringList directories;
    QStringList files;
};

// The listing's three steps, run as the window runs them when the remote pane is listed again.
class RemoteListingTest : public SubsystemFixture {
protected:
    RemoteListingTest() { Prepare(); }

    // The window over a server in /home/ftp, its remote pane showing an earlier listing.
    void Prepare()
    {
        // Also called again for each row of a table test, to restore the fake and the pane between
        // rows.
        ftp->remoteDirectory = "/home/ftp";
        ftp->listing = kListing;
        remote.RemoteFiles->AddItem("viejo.txt");
        remote.RemotePWD->setText(QStringLiteral("/antes"));
    }

    Snapshot Take() const
    {
        return {remote.RemoteFiles->isEnabled(),  recorder.hourglass,
                remote.EstadoFTP->text(),         remote.RemotePWD->text(),
                Names(*remote.RemoteDirectories), Names(*remote.RemoteFiles)};
    }

    // A listing that failed leaves why on the status line; any other leaves it empty.
    void ExpectIdleAfterwards(const QStringList& directories, const QStringList& files,
                              const QString& status = QString()) const
    {
        const Snapshot after = Take();
        EXPECT_TRUE(after.controlsEnabled);
        EXPECT_TRUE(host.controlsEnabled) << "the whole busy lock is lifted";
        EXPECT_FALSE(after.hourglass);
        EXPECT_EQ(after.status, status);
        // The working directory is shown after every listing, including failed ones.
        EXPECT_EQ(after.remotePwd, QStringLiteral("/home/ftp"));
        EXPECT_EQ(after.directories, directories);
        EXPECT_EQ(after.files, files);
        // Failures are reported only on the status line; no critical or exclamation box may
        // appear.
        EXPECT_TRUE(recorder.Messages(QStringLiteral("critical")).isEmpty());
        EXPECT_TRUE(recorder.Messages(QStringLiteral("exclamation")).isEmpty());
    }

    RemoteSideOnHost remote{host};
};

TEST_F(RemoteListingTest, ClassifiesEachLineIntoTheSortedListsAndShowsTheDirectory)
{
    std::optional<Snapshot> during;
    // The hook runs when the fake's OpenListing is called, so the snapshot shows the pane in
    // mid-listing.
    ftp->during["OpenListing"] = [&] { during = Take(); };
    host.RefreshRemote();

    ASSERT_TRUE(during);
    EXPECT_FALSE(during->controlsEnabled);
    EXPECT_TRUE(during->hourglass);
    EXPECT_EQ(during->status, kListingStatus);
    // The earlier path "/antes" and the entry "viejo.txt" are cleared before the listing opens.
    EXPECT_TRUE(during->remotePwd.isEmpty());
    EXPECT_TRUE(during->files.isEmpty()) << "the old entries are gone";

    EXPECT_EQ(Calls(), QStringList({"OpenListing||long", "CloseListing"}));
    // The cursor goes to the hourglass once and back to the pointer twice.
    EXPECT_EQ(recorder.log, QStringList({"yield", "hourglass", "pointer", "pointer"}));
    ExpectIdleAfterwards(kDirectories, kFiles);
}

TEST_F(RemoteListingTest, NamesKeepTheServersBytesAndAreShownDecoded)
{
    host.RefreshRemote();
    PaneList& files = *remote.RemoteFiles;
    // Four files: the header, the ".." entry and the two directories are not counted.
    ASSERT_EQ(files.Count(), 4);
    EXPECT_EQ(files.Text(1), QStringLiteral("baño.txt"));
    // Index 1 in sorted order. Text is the decoded name, while Raw keeps the server's bytes
    // unchanged.
    EXPECT_EQ(files.Raw(1), "ba\xF1o.txt");
    EXPECT_EQ(files.Raw(3), "mi fichero.txt");
}

TEST_F(RemoteListingTest, AFailedListingStillLeavesTheWindowIdle)
{
    struct Row {
        const char* operation;
        bool callFails;
        QStringList calls;
        QStringList directories;
        QStringList files;
    };
    // If OpenListing returns false, nothing is read and both lists are empty. If it only raises
    // the error, the entries are still read. If CloseListing fails, the entries already read are
    // kept. CloseListing is called in all three cases.
    const Row rows[] = {
        // Nothing is read from a listing that did not open.
        {"OpenListing", true, {"OpenListing||long", "CloseListing"}, {}, {}},
        {"OpenListing", false, {"OpenListing||long", "CloseListing"}, kDirectories, kFiles},
        {"CloseListing", true, {"OpenListing||long", "CloseListing"}, kDirectories, kFiles},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.operation) + (row.callFails ? " fails" : " raises"));
        // The fake, the pane and the recorder are all reset, so no row sees the calls or errors of
        // the row before it.
        ftp->calls.clear();
        ftp->errors.clear();
        ftp->callFails.clear();
        Prepare();
        ftp->errors[row.operation] = FtpError::DataConnectionFailed;
        ftp->callFails[row.operation] = row.callFails;
        recorder.log.clear();
        host.RefreshRemote();
        EXPECT_EQ(Calls(), row.calls);
        // Even when the call itself returns true, the raised error reaches the window and sets the
        // failure text.
        EXPECT_EQ(host.LastFtpError(), FtpError::DataConnectionFailed) << "the event reached the window";
        ExpectIdleAfterwards(
            row.directories, row.files,
            QStringLiteral("No se ha podido leer la carpeta del servidor: falló la conexión de datos"));
    }
}

// A server that takes PROT P and then lists in the clear: the data handshake fails.
TEST_F(RemoteListingTest, AListingWhoseEncryptionFailedSaysSo)
{
    ftp->errors["OpenListing"] = FtpError::TlsHandshakeFailed;
    ftp->callFails["OpenListing"] = true;
    host.RefreshRemote();
    ExpectIdleAfterwards({}, {},
                         QStringLiteral("No se ha podido leer la carpeta del servidor: falló el cifrado (TLS) de la "
                                        "conexión de datos"));
}

TEST_F(RemoteListingTest, AnEmptyListingStillShowsTheWorkingDirectory)
{
    // An empty listing is not a failure: the status line stays empty and the path is still shown.
    ftp->listing.clear();
    host.RefreshRemote();
    ExpectIdleAfterwards({}, {});
}

}  // namespace
}  // namespace quindo::testing
