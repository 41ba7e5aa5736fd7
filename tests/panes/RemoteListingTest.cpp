#include "app/Main.h"
#include "connection/api/FtpErrorCodes.h"
#include "panes/PaneList.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "ui/ClickLabel.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quindo::testing {
namespace {

const QString kListingStatus = QStringLiteral("Obteniendo Lista de Ficheros del servidor FTP. Esperar...");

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
const QStringList kDirectories{"Datos", "pub"};
const QStringList kFiles{"Acta.doc", "baño.txt", "leeme.txt", "mi fichero.txt"};

// The window's state while a listing runs, or once it is over.
struct Snapshot {
    bool controlsEnabled;
    bool refreshing;
    bool hourglass;
    QString status;
    QString remotePwd;
    QStringList directories;
    QStringList files;
};

class RemoteListingTest : public MainWindowFixture {
protected:
    RemoteListingTest() { Prepare(); }

    // The window over a server in /home/ftp, its remote pane showing an earlier listing.
    void Prepare()
    {
        ftp->remoteDirectory = "/home/ftp";
        ftp->listing = kListing;
        main->RemoteFiles->AddItem("viejo.txt");
        main->RemotePWD->setText(QStringLiteral("/antes"));
    }

    Snapshot Take() const
    {
        return {main->RemoteFiles->isEnabled(), main->RefreshingRemote(), recorder.hourglass,
                main->EstadoFTP->text(),        main->RemotePWD->text(),  Names(*main->RemoteDirectories),
                Names(*main->RemoteFiles)};
    }

    void ExpectIdleAfterwards(const QStringList& directories, const QStringList& files) const
    {
        const Snapshot after = Take();
        EXPECT_TRUE(after.controlsEnabled);
        EXPECT_TRUE(main->LocalCD->isEnabled() && main->Image5->isEnabled()) << "the whole busy lock is lifted";
        EXPECT_FALSE(after.refreshing);
        EXPECT_FALSE(after.hourglass);
        EXPECT_TRUE(after.status.isEmpty());
        EXPECT_EQ(after.remotePwd, QStringLiteral("/home/ftp"));
        EXPECT_EQ(after.directories, directories);
        EXPECT_EQ(after.files, files);
        EXPECT_TRUE(recorder.Messages(QStringLiteral("critical")).isEmpty());
        EXPECT_TRUE(recorder.Messages(QStringLiteral("exclamation")).isEmpty());
    }
};

TEST_F(RemoteListingTest, ClassifiesEachLineIntoTheSortedListsAndShowsTheDirectory)
{
    std::optional<Snapshot> during;
    ftp->during["OpenListing"] = [&] { during = Take(); };
    main->RefreshRemote();

    ASSERT_TRUE(during);
    EXPECT_FALSE(during->controlsEnabled);
    EXPECT_TRUE(during->refreshing);
    EXPECT_TRUE(during->hourglass);
    EXPECT_EQ(during->status, kListingStatus);
    EXPECT_TRUE(during->remotePwd.isEmpty());
    EXPECT_TRUE(during->files.isEmpty()) << "the old entries are gone";

    EXPECT_EQ(Calls(), QStringList({"OpenListing||long", "CloseListing"}));
    EXPECT_EQ(recorder.log, QStringList({"yield", "hourglass", "pointer", "pointer"}));
    ExpectIdleAfterwards(kDirectories, kFiles);
}

TEST_F(RemoteListingTest, NamesKeepTheServersBytesAndAreShownDecoded)
{
    main->RefreshRemote();
    PaneList& files = *main->RemoteFiles;
    ASSERT_EQ(files.Count(), 4);
    EXPECT_EQ(files.Text(1), QStringLiteral("baño.txt"));
    EXPECT_EQ(files.Raw(1), "ba\xF1o.txt");
    EXPECT_EQ(files.Raw(3), "mi fichero.txt");
}

TEST_F(RemoteListingTest, ACallDuringAListingEmptiesTheListsAndLeavesTheListingToFinish)
{
    ftp->listing = {"drwxr-xr-x 2 ftp ftp 512 Sep 10 12:00 pub\r\n", "-rw-r--r-- 1 ftp ftp 9 Sep 10 12:00 a.txt\r\n"};
    std::optional<Snapshot> afterInnerCall;
    ftp->during["OpenListing"] = [&] {
        main->RemoteFiles->AddItem("dejado.txt");
        main->RefreshRemote();
        afterInnerCall = Take();
    };
    main->RefreshRemote();

    ASSERT_TRUE(afterInnerCall);
    EXPECT_FALSE(afterInnerCall->controlsEnabled);
    EXPECT_TRUE(afterInnerCall->refreshing);
    EXPECT_EQ(afterInnerCall->status, kListingStatus);
    EXPECT_TRUE(afterInnerCall->files.isEmpty());
    EXPECT_TRUE(afterInnerCall->directories.isEmpty());
    EXPECT_EQ(Calls(), QStringList({"OpenListing||long", "CloseListing"})) << "the inner call lists nothing";
    ExpectIdleAfterwards({"pub"}, {"a.txt"});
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
    const Row rows[] = {
        // Nothing is read from a listing that did not open.
        {"OpenListing", true, {"OpenListing||long", "CloseListing"}, {}, {}},
        {"OpenListing", false, {"OpenListing||long", "CloseListing"}, kDirectories, kFiles},
        {"CloseListing", true, {"OpenListing||long", "CloseListing"}, kDirectories, kFiles},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.operation) + (row.callFails ? " fails" : " raises"));
        MakeWindow();
        Prepare();
        ftp->errors[row.operation] = FtpError::DataConnectionFailed;
        ftp->callFails[row.operation] = row.callFails;
        recorder.log.clear();
        main->RefreshRemote();
        EXPECT_EQ(Calls(), row.calls);
        EXPECT_EQ(main->LastFtpError(), FtpError::DataConnectionFailed) << "the event reached the window";
        ExpectIdleAfterwards(row.directories, row.files);
    }
}

TEST_F(RemoteListingTest, AnEmptyListingStillShowsTheWorkingDirectory)
{
    ftp->listing.clear();
    main->RefreshRemote();
    ExpectIdleAfterwards({}, {});
}

}  // namespace
}  // namespace quindo::testing
