/*
 * Runs the upload and download batch end to end against a local pyftpdlib server whose root is one
 * temporary directory, while the process works inside another. Each test can plant files on either
 * side, select them through the panes and then read the bytes that really arrived. The fixture
 * builds the panes, batch and progress display around one host window, and SetUp logs a real FTP
 * client in before each test, skipping it when the server cannot start. Checks cover warnings and
 * beeps caught by the recorder, what stays selected after a failure, and the relisted panes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

#include "connection/engine/FtpClient.h"
#include "panes/LocalPane.h"
#include "panes/PaneList.h"
#include "tests/panes/RemoteSideOnHost.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/TempDir.h"
#include "tests/transfers/ProgressOnHost.h"
#include "tests/widgets/PaneListActions.h"
#include "tests/widgets/QtPrinters.h"
#include "tests/widgets/SubsystemFixture.h"
#include "transfers/TransferBatch.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

// Both panes, the batch and the progress display on the real component,
// connected to pyftpdlib serving `remote`, with the process's current
// directory in `local`; one status line serves them all, as in the window.
class TransferServerTest : public SubsystemFixture {
protected:
    // Registers the local list among the host's locked controls and routes the host's local
    // refresh to the real local pane, so a finished batch relists it.
    TransferServerTest()
    {
        host.lockedControls.push_back(LocalFiles);
        host.refreshLocal = [this] { localPane.RefreshLocal(); };
    }

    void SetUp() override
    {
        // A fresh server per test; a non-empty reason means pyftpdlib cannot run here, and the
        // test is skipped instead of failing.
        server = std::make_unique<PyftpdlibServer>(remote.path());
        if (!server->unavailableReason().empty())
            GTEST_SKIP() << server->unavailableReason();
        client = std::make_unique<engine::FtpClient>();
        // The client's blocking calls run this hook, so paints, progress updates and the Cancel
        // click are delivered while a transfer runs.
        client->setEventHook([] { QCoreApplication::processEvents(); });
        client->ServerHost = "127.0.0.1";
        client->ServerPort = server->port();
        client->LoginUser = PyftpdlibServer::User;
        client->LoginPassword = PyftpdlibServer::Password;
        // Non-owning alias used by the tests; client keeps ownership.
        session = client.get();
        host.UseComponent(*client);
        host.window.show();
        session->Connect();
        // ASSERT rather than EXPECT: every test needs a live session, so a failed login ends it
        // here.
        ASSERT_TRUE(session->IsConnected());
    }

    void ListBoth()
    {
        // Relists both sides so files just written into the temporary directories show up as rows
        // to select.
        host.RefreshLocal();
        host.RefreshRemote();
    }

    static std::vector<std::string> Entries(PaneList& list, bool selectedOnly)
    {
        std::vector<std::string> names;
        for (int row = 0; row < list.Count(); ++row)
            if (!selectedOnly || list.IsSelected(row))
                names.push_back(list.Raw(row));
        return names;
    }

    static std::string Bytes(std::size_t size, unsigned seed)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
        return bytes;
    }

    // Declaration order matters: inLocal needs local's path, RemoteFiles and EstadoFTP are read
    // from remoteSide, and LocalFiles must exist before localPane and batch take it.
    TempDir remote{"quindo-remote"};
    TempDir local{"quindo-local"};
    CurrentDirectory inLocal{local.path()};
    std::unique_ptr<PyftpdlibServer> server;
    // Goes before the server it is logged in to.
    std::unique_ptr<engine::FtpClient> client;
    engine::FtpClient* session = nullptr;
    RemoteSideOnHost remoteSide{host};
    PaneList* RemoteFiles = remoteSide.RemoteFiles;
    QLabel* EstadoFTP = remoteSide.EstadoFTP;
    // Parented to the host window, which deletes it; the fixture keeps only a pointer.
    PaneList* LocalFiles = new PaneList(PaneList::Selection::Toggle, &host.window);
    LocalPane localPane{host,
                        {new QComboBox(&host.window), new PaneList(PaneList::Selection::Single, &host.window),
                         LocalFiles, new QLabel(&host.window), EstadoFTP}};
    ProgressOnHost progress{host};
    TransferBatch batch{host, {LocalFiles, RemoteFiles, EstadoFTP}};
};

TEST_F(TransferServerTest, UploadOfThreeFilesWhoseSecondFails)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        local.write(name, std::string("contenido de ") + name);
    fs::create_directory(remote.path() / "b.txt");  // a file cannot be stored over a directory
    ListBoth();
    // All three are selected; afterwards only the failing b.txt should stay selected.
    Select(*LocalFiles, {"a.txt", "b.txt", "c.txt"});
    batch.UploadSelected();

    // One warning names the failed file, while a.txt before it and c.txt after it still go
    // through.
    EXPECT_EQ(recorder.Messages(QStringLiteral("exclamation")),
              QStringList{QStringLiteral("exclamation|FTP Quindo|No puede transferirse el fichero: b.txt")});
    EXPECT_EQ(Entries(*LocalFiles, true), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(recorder.Count(QStringLiteral("beep")), 1);
    EXPECT_EQ(remote.read("a.txt"), "contenido de a.txt");
    EXPECT_EQ(remote.read("c.txt"), "contenido de c.txt");
    EXPECT_EQ(Entries(*RemoteFiles, false), (std::vector<std::string>{"a.txt", "c.txt"}))
        << "the remote pane is listed again";
    // Status line cleared and gauge hidden once the batch ends, even with a failure in it.
    EXPECT_TRUE(EstadoFTP->text().isEmpty());
    EXPECT_TRUE(progress.Gauge->isHidden());
}

TEST_F(TransferServerTest, DownloadOfThreeFilesWhoseSecondVanishedLeavesNothingOfIt)
{
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        remote.write(name, Bytes(300000, name[0]));
    ListBoth();
    // Removed after listing, so the pane still offers b.bin and its download is attempted and
    // fails on the server.
    fs::remove(remote.path() / "b.bin");
    Select(*RemoteFiles, {"a.bin", "b.bin", "c.bin"});
    batch.DownloadSelected();

    EXPECT_EQ(recorder.Messages(QStringLiteral("exclamation")),
              QStringList{QStringLiteral("exclamation|FTP Quindo|No puede transferirse el fichero b.bin")});
    EXPECT_EQ(Entries(*RemoteFiles, true), std::vector<std::string>{"b.bin"});
    EXPECT_EQ(local.read("a.bin"), Bytes(300000, 'a'));
    EXPECT_EQ(local.read("c.bin"), Bytes(300000, 'c'));
    EXPECT_EQ(testing::namesIn(local.path()), (std::set<std::string>{"a.bin", "c.bin"}))
        << "no partial or temporary file of the failed download";
    EXPECT_EQ(Entries(*LocalFiles, false), (std::vector<std::string>{"a.bin", "c.bin"}));
    EXPECT_EQ(recorder.Count(QStringLiteral("beep")), 1);
}

TEST_F(TransferServerTest, LowerCaseOptionLowersOnlyTheDestination)
{
    local.write("Informe.DOC", "informe");
    remote.write("LEEME.TXT", "leeme");
    ListBoth();
    // Set after listing, so the panes show the mixed-case source names.
    host.lowerCase = true;
    Select(*LocalFiles, {"Informe.DOC"});
    batch.UploadSelected();
    Select(*RemoteFiles, {"LEEME.TXT"});
    batch.DownloadSelected();
    EXPECT_EQ(remote.read("informe.doc"), "informe");
    EXPECT_FALSE(fs::exists(remote.path() / "Informe.DOC"));
    EXPECT_EQ(local.read("leeme.txt"), "leeme");
    EXPECT_FALSE(fs::exists(local.path() / "LEEME.TXT"));
    EXPECT_TRUE(recorder.Messages(QStringLiteral("exclamation")).isEmpty());
}

TEST_F(TransferServerTest, TextAndBinaryModeRoundTrips)
{
    const std::string text = "primera línea\nsegunda\n\ntercera\n";
    // The explicit length keeps the embedded NUL from cutting the string; the bytes mix CR LF,
    // bare LF, bare CR, NUL and 0xFF before a long pattern.
    const std::string binary = std::string("a\r\nb\nc\r\0\xFF\r\n", 12) + Bytes(70000, 3);
    struct Row {
        bool binaryMode;
        std::string content;
        std::string onServer;
    };
    const Row rows[] = {{false, text, text}, {true, binary, binary}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.binaryMode ? "binary" : "text");
        // Both options are set on each pass because the host keeps them between transfers.
        host.lowerCase = false;
        host.binary = row.binaryMode;
        local.write("ida.dat", row.content);
        ListBoth();
        Select(*LocalFiles, {"ida.dat"});
        batch.UploadSelected();
        EXPECT_EQ(remote.read("ida.dat"), row.onServer);
        // Moved aside so the download must create ida.dat anew rather than leave the uploaded
        // original to be compared.
        fs::rename(local.path() / "ida.dat", local.path() / "original.dat");
        Select(*RemoteFiles, {"ida.dat"});
        batch.DownloadSelected();
        EXPECT_EQ(local.read("ida.dat"), row.content);
        fs::remove(local.path() / "original.dat");
        fs::remove(local.path() / "ida.dat");
        fs::remove(remote.path() / "ida.dat");
    }
    EXPECT_TRUE(recorder.Messages(QStringLiteral("exclamation")).isEmpty());
}

TEST_F(TransferServerTest, CancelDuringTheThirdOfFiveDownloadsStopsOnlyThatFile)
{
    // 24 MiB per file, so 3.bin is still transferring when at least 1 percent has been reported.
    constexpr std::size_t kSize = 24 << 20;
    for (const char* name : {"1.bin", "2.bin", "3.bin", "4.bin", "5.bin"})
        remote.write(name, Bytes(kSize, name[0]));
    // The cancelled download must leave this older copy untouched.
    local.write("3.bin", "older local copy");
    ListBoth();
    Select(*RemoteFiles, {"1.bin", "2.bin", "3.bin", "4.bin", "5.bin"});

    bool cancelled = false;
    bool hiddenAndUnlocked = false;
    // Keeps the handler already installed, so the wrapper still drives the gauge before deciding
    // to cancel.
    const auto showProgress = session->OnFtpProgress;
    session->OnFtpProgress = [&](std::int64_t done, std::int64_t total, std::int16_t percent) {
        showProgress(done, total, percent);
        // Cancels once only, at the first report of at least 1 percent while the status line names
        // 3.bin, that is, partway through the third file.
        if (cancelled || percent < 1 || !EstadoFTP->text().contains(QStringLiteral("3.bin")))
            return;
        cancelled = true;
        progress.display->Cancel();
        // Sampled right after Cancel(), before the batch goes on, to show that the gauge and
        // button vanish and the controls unlock at once.
        hiddenAndUnlocked = progress.Gauge->isHidden() && progress.CancelBtn->isHidden() && RemoteFiles->isEnabled()
            && host.controlsEnabled;
    };
    batch.DownloadSelected();

    // ASSERT because, if the hook never fired, the remaining checks say nothing about cancelling.
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(hiddenAndUnlocked);
    EXPECT_EQ(recorder.Messages(QStringLiteral("exclamation")),
              QStringList{QStringLiteral("exclamation|FTP Quindo|No puede transferirse el fichero 3.bin")});
    EXPECT_EQ(Entries(*RemoteFiles, true), std::vector<std::string>{"3.bin"});
    EXPECT_EQ(local.read("3.bin"), "older local copy");
    // The fourth and fifth files still arrive whole after the cancelled one.
    for (const char* name : {"1.bin", "2.bin", "4.bin", "5.bin"})
        EXPECT_EQ(local.read(name), Bytes(kSize, name[0])) << name;
    EXPECT_EQ(testing::namesIn(local.path()), (std::set<std::string>{"1.bin", "2.bin", "3.bin", "4.bin", "5.bin"}));
    EXPECT_TRUE(progress.Gauge->isHidden());
    EXPECT_TRUE(RemoteFiles->isEnabled());
}

// Names with blanks at either end are other files than the trimmed ones beside them: each
// direction sends exactly the selected file under its own name, and leaves its neighbour alone.
TEST_F(TransferServerTest, BlankEdgedNamesTravelUnderTheirExactName)
{
    struct Row {
        bool upload;
        const char* selected;
    };
    const std::vector<std::string> names{" informe.txt", "informe.txt", "final.txt ", "final.txt"};
    for (const Row& row : {Row{true, " informe.txt"}, Row{true, "informe.txt"}, Row{true, "final.txt "},
                           Row{false, " informe.txt"}, Row{false, "final.txt "}, Row{false, "final.txt"}}) {
        SCOPED_TRACE(std::string(row.upload ? "upload of [" : "download of [") + row.selected + "]");
        TempDir& from = row.upload ? local : remote;
        TempDir& to = row.upload ? remote : local;
        // Each row starts over: every name is removed from both sides and written fresh, with its
        // own content, on the sending side only.
        for (const std::string& name : names) {
            fs::remove(local.path() / name);
            fs::remove(remote.path() / name);
            from.write(name, "nuevo " + name);
        }
        // An older file under the trimmed name at the destination, which must survive unless that
        // exact name is the one sent.
        to.write(names[1], "viejo");
        ListBoth();
        PaneList& source = row.upload ? *LocalFiles : *RemoteFiles;
        Select(source, {QString::fromStdString(row.selected)});
        if (row.upload)
            batch.UploadSelected();
        else
            batch.DownloadSelected();
        EXPECT_TRUE(recorder.Messages(QStringLiteral("exclamation")).isEmpty());
        for (const std::string& name : names) {
            const bool sent = name == row.selected;
            const std::string before = name == names[1] ? "viejo" : "";
            const bool there = fs::exists(to.path() / name);
            // A missing file reads as empty, so only the sent name may hold "nuevo", names[1]
            // keeps "viejo" unless sent, and every other name is absent.
            EXPECT_EQ(there ? to.read(name) : std::string(), sent ? "nuevo " + name : before) << "[" << name << "]";
        }
    }
}

}  // namespace
}  // namespace quindo::testing
