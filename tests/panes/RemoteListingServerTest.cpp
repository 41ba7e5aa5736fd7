/*
 * Runs the remote pane against real FTP servers on loopback and against a scripted server. The
 * parameterized suite builds a tree in a temporary directory and starts pyftpdlib or vsftpd over
 * it, skipping when that server cannot start. It then logs an FtpClient in with ten-second
 * timeouts and hands it to the host, and the test enters a directory by the raw bytes the listing
 * returned. Two scripted-server suites check a listing that never ends and is cut at the
 * component's line bound, and listings that fail in three ways. Each case must leave the window
 * idle, with the reason on the status line until the next listing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QLabel>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpClient.h"
#include "panes/PaneList.h"
#include "tests/panes/RemoteSideOnHost.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/VsftpdServer.h"
#include "tests/widgets/PaneListActions.h"
#include "tests/widgets/QtPrinters.h"
#include "tests/widgets/SubsystemFixture.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;

// Chooses which real server SetUp starts; the suite runs once per value, and the generator in
// INSTANTIATE_TEST_SUITE_P turns each value into the test's name.
enum class ServerKind { Pyftpdlib, Vsftpd };

// A file in Latin-1 bytes, which are not UTF-8. pyftpdlib sends names as
// UTF-8 and turns such bytes into "?", so only vsftpd serves it as it is.
const std::string kLatin1File = "ba\xF1o.txt";
const std::string kLatin1Directory = "Caf\xE9";

// The remote pane over the real component, logged in to a real server on
// loopback that serves a prepared tree.
class RemoteListingServerTest : public SubsystemFixture, public ::testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override
    {
        // The served tree has three top-level directories and six files, one of them inside "mi
        // carpeta". "informe  final.doc" keeps two inner spaces, and the non-ASCII names are UTF-8
        // source literals; the expected lists in the test are built from this tree.
        for (const char* directory : {"pub", "mi carpeta", "Música"})
            std::filesystem::create_directory(served.path() / directory);
        for (const char* file : {"leeme.txt", "mi fichero.txt", "informe  final.doc", "canción.mp3", "Zeta.TXT",
                                 "mi carpeta/dentro de.txt"})
            served.write(file, "x");
        // The extra names are only written for vsftpd, so under pyftpdlib the tree and the
        // expected lists leave them out.
        if (GetParam() == ServerKind::Vsftpd) {
            served.write(kLatin1File, "x");
            served.write(kLatin1Directory + "/caf\xE9 solo.txt", "x");
        }

        std::uint16_t port = 0;
        std::string user;
        std::string password;
        if (GetParam() == ServerKind::Pyftpdlib) {
            pyftpdlib = std::make_unique<PyftpdlibServer>(served.path());
            // A nonempty reason means the server cannot run on this machine; GTEST_SKIP in SetUp
            // skips the test body instead of failing it.
            if (!pyftpdlib->unavailableReason().empty())
                GTEST_SKIP() << pyftpdlib->unavailableReason();
            port = pyftpdlib->port();
            user = PyftpdlibServer::User;
            password = PyftpdlibServer::Password;
        } else {
            vsftpd = std::make_unique<VsftpdServer>(served.path());
            if (!vsftpd->unavailableReason().empty())
                GTEST_SKIP() << vsftpd->unavailableReason();
            port = vsftpd->port();
            user = VsftpdServer::User;
            password = VsftpdServer::Password;
        }

        engine::FtpSettings settings;
        // All three timeouts are bounded, so a stuck server fails the test instead of hanging it.
        settings.connectTimeout = settings.replyTimeout = settings.dataIdleTimeout = 10s;
        client = std::make_unique<engine::FtpClient>(settings);
        // The hook runs QCoreApplication::processEvents, so each time the client calls it the Qt
        // event queue is drained while the client waits.
        client->setEventHook([] { QCoreApplication::processEvents(); });
        client->ServerHost = "127.0.0.1";
        client->ServerPort = port;
        client->LoginUser = user;
        client->LoginPassword = password;
        host.UseComponent(*client);
        client->Connect();
        // Every test assumes a live session; a failed login stops here, before any listing.
        ASSERT_TRUE(client->IsConnected());
    }

    // The state every listing must end in: file list enabled, host controls unlocked, no
    // hourglass, and an empty status line.
    void ExpectIdle() const
    {
        EXPECT_TRUE(remote.RemoteFiles->isEnabled());
        EXPECT_TRUE(host.controlsEnabled);
        EXPECT_FALSE(recorder.hourglass);
        EXPECT_TRUE(remote.EstadoFTP->text().isEmpty());
    }

    TempDir served{"quindo-listing"};
    std::unique_ptr<PyftpdlibServer> pyftpdlib;
    std::unique_ptr<VsftpdServer> vsftpd;
    // Goes before the servers it is logged in to.
    std::unique_ptr<engine::FtpClient> client;
    RemoteSideOnHost remote{host};
};

TEST_P(RemoteListingServerTest, ListsThePreparedTreeAndEntersADirectoryByItsListedBytes)
{
    const bool latin1 = GetParam() == ServerKind::Vsftpd;
    host.RefreshRemote();
    ExpectIdle();
    // The expected order ignores case: "mi carpeta" comes before "Música" and then "pub", and
    // "Zeta.TXT" comes last among the files.
    QStringList directories{"mi carpeta", "Música", "pub"};
    QStringList files{"canción.mp3", "informe  final.doc", "leeme.txt", "mi fichero.txt", "Zeta.TXT"};
    // Prepending keeps that order, because "Café" sorts before "mi carpeta" and "baño.txt" before
    // "canción.mp3".
    if (latin1) {
        directories.prepend(QStringLiteral("Café"));
        files.prepend(QStringLiteral("baño.txt"));
    }
    EXPECT_EQ(Names(*remote.RemoteDirectories), directories);
    EXPECT_EQ(Names(*remote.RemoteFiles), files);
    // The path label must show the component's current directory, and the server must have
    // reported one.
    EXPECT_EQ(remote.RemotePWD->text(), QString::fromStdString(host.FTP().RemoteDirectory()));
    EXPECT_FALSE(remote.RemotePWD->text().isEmpty());

    const int row = Row(*remote.RemoteFiles, QStringLiteral("canción.mp3"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(remote.RemoteFiles->Raw(row), "canción.mp3");
    if (latin1) {
        // With vsftpd, row 0 holds the Latin-1 file; Raw returns its undecoded bytes while the
        // list displays the decoded name.
        EXPECT_EQ(remote.RemoteFiles->Raw(0), kLatin1File);
    }

    // The listed bytes go back to the server as they are.
    const QString entered = latin1 ? QStringLiteral("Café") : QStringLiteral("mi carpeta");
    const int directory = Row(*remote.RemoteDirectories, entered);
    ASSERT_GE(directory, 0);
    // ChangeDirectory gets Raw, not the displayed text. For vsftpd, the display text encoded as
    // UTF-8 would be different bytes from the directory's name on disk.
    ASSERT_TRUE(host.FTP().ChangeDirectory(remote.RemoteDirectories->Raw(directory)));
    host.RefreshRemote();
    ExpectIdle();
    // Each entered directory holds one file and no subdirectories.
    EXPECT_TRUE(Names(*remote.RemoteDirectories).isEmpty());
    EXPECT_EQ(Names(*remote.RemoteFiles),
              QStringList{latin1 ? QStringLiteral("café solo.txt") : QStringLiteral("dentro de.txt")});
    EXPECT_TRUE(remote.RemotePWD->text().endsWith(entered));
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteListingServerTest, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return info.param == ServerKind::Pyftpdlib ? "pyftpdlib" : "vsftpd";
                         });

// A server whose listing never ends: the pane keeps what was read up to the
// component's bound, as after any listing that broke, and is ready again.
class EndlessRemoteListingTest : public SubsystemFixture {
protected:
    RemoteSideOnHost remote{host};
};

TEST_F(EndlessRemoteListingTest, ShowsTheEntriesUpToTheBoundAndTheSessionGoesOn)
{
    ScriptedFtpServer server;
    std::string hundredNames;
    // One hundred long-format lines named f0 to f99. repeatListing sends them again and again, so
    // the transfer never ends by itself.
    for (int i = 0; i < 100; ++i)
        hundredNames += "-rw-r--r-- 1 u g 5 Jan 1 00:00 f" + std::to_string(i) + "\r\n";
    server.setListing(hundredNames);
    server.repeatListing();
    engine::FtpSettings settings;
    // abortTimeout is bounded as well, since the endless transfer can only end with an abort.
    settings.connectTimeout = settings.replyTimeout = settings.dataIdleTimeout = settings.abortTimeout = 5s;
    // The bound is 1000 lines, which is ten repeats of the hundred names. The count of 1000 at the
    // end shows that repeated names are kept, not merged.
    settings.maxListingLines = 1000;
    engine::FtpClient client(settings);
    client.setEventHook([] { QCoreApplication::processEvents(); });
    client.ServerHost = "127.0.0.1";
    client.ServerPort = server.port();
    client.LoginUser = "alice";
    client.LoginPassword = "secret";
    host.UseComponent(client);
    client.Connect();
    ASSERT_TRUE(client.IsConnected());

    // Cleared so that the error checked next can only come from this listing.
    host.ClearLastFtpError();
    host.RefreshRemote();
    EXPECT_EQ(host.LastFtpError(), FtpError::ListingTooLong);
    EXPECT_EQ(remote.RemoteFiles->Count(), 1000);
    EXPECT_EQ(Names(*remote.RemoteDirectories), QStringList{});
    // The path label shows "/", the scripted server's directory, even though the listing was cut.
    EXPECT_EQ(remote.RemotePWD->text(), QStringLiteral("/"));
    EXPECT_TRUE(remote.RemoteFiles->isEnabled());
    EXPECT_TRUE(host.controlsEnabled);
    EXPECT_FALSE(recorder.hourglass);
    EXPECT_EQ(remote.EstadoFTP->text(),
              QStringLiteral("No se ha podido leer la carpeta del servidor: la lista es "
                             "demasiado larga y solo se muestra una parte"));
    // A command that succeeds after the abort shows that the control connection's replies are
    // still matched to their commands.
    EXPECT_TRUE(host.FTP().MakeDirectory("after")) << "the session is in step after the abort";
}

// A listing that fails must not pass for an empty folder: the status line says
// that the server's folder could not be read and why, until the next status
// text (here the next listing's) takes its place.
class FailedRemoteListingTest : public SubsystemFixture {
protected:
    RemoteSideOnHost remote{host};
};

TEST_F(FailedRemoteListingTest, LeavesWhyOnTheStatusLineUntilTheNextListing)
{
    // Each row gives a case name, the fault rules the server applies, and the reason expected
    // after the fixed status prefix.
    struct Row {
        const char* what;
        std::vector<FaultRule> rules;
        QString why;
    };
    const Row rows[] = {
        {"ListRefused",
         {{.verb = "LIST", .times = 1, .text = "550 Permission denied."}},
         QStringLiteral("el servidor rechazó la petición")},
        {"DataConnectionCut",
         {{.verb = "LIST", .times = 1, .action = FaultRule::DropData}},
         QStringLiteral("falló la conexión de datos")},
        // Nor active mode: PORT and EPRT are refused as well.
        {"NoDataConnectionAtAll",
         {{.verb = "EPSV|PASV", .times = 2, .text = "500 No passive mode here."},
          {.verb = "EPRT|PORT", .times = 2, .text = "500 No active mode either."}},
         QStringLiteral("el servidor rechazó la petición")},
    };
    // Each row gets a fresh server and client; UseComponent points the host at the new client, and
    // the row disconnects at its end.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedFtpServer server;
        server.setListing("-rw-r--r-- 1 u g 5 Jan 1 00:00 leeme.txt\r\n");
        engine::FtpSettings settings;
        settings.connectTimeout = settings.replyTimeout = settings.dataIdleTimeout = settings.abortTimeout = 5s;
        engine::FtpClient client(settings);
        client.setEventHook([] { QCoreApplication::processEvents(); });
        client.ServerHost = "127.0.0.1";
        client.ServerPort = server.port();
        client.LoginUser = "alice";
        client.LoginPassword = "secret";
        host.UseComponent(client);
        client.Connect();
        ASSERT_TRUE(client.IsConnected());
        // The rules are added only after login, so they affect the listing and not the connection.
        for (const FaultRule& rule : row.rules)
            server.add(rule);

        // The listing fails, and the pane must show no files at all rather than the server's one
        // entry.
        host.RefreshRemote();
        EXPECT_EQ(remote.EstadoFTP->text(), QStringLiteral("No se ha podido leer la carpeta del servidor: ") + row.why)
            << "error " << host.LastFtpError();
        EXPECT_EQ(remote.RemoteFiles->Count(), 0);
        EXPECT_EQ(remote.RemotePWD->text(), QStringLiteral("/"));
        EXPECT_TRUE(host.controlsEnabled);
        EXPECT_FALSE(recorder.hourglass);

        // This second listing is expected to succeed: its status text replaces the failure's, so
        // the status line is empty and the file is shown.
        host.RefreshRemote();
        EXPECT_TRUE(remote.EstadoFTP->text().isEmpty());
        EXPECT_EQ(Names(*remote.RemoteFiles), QStringList{QStringLiteral("leeme.txt")});
        client.Disconnect();
    }
}

}  // namespace
}  // namespace quindo::testing
