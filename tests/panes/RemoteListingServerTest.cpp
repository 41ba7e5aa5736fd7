#include "app/Main.h"
#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpClient.h"
#include "panes/PaneList.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/VsftpdServer.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;

enum class ServerKind { Pyftpdlib, Vsftpd };

// A file in Latin-1 bytes, which are not UTF-8. pyftpdlib sends names as
// UTF-8 and turns such bytes into "?", so only vsftpd serves it as it is.
const std::string kLatin1File = "ba\xF1o.txt";
const std::string kLatin1Directory = "Caf\xE9";

// The main window over the real component, logged in to a real server on
// loopback that serves a prepared tree.
class RemoteListingServerTest : public MainWindowFixture, public ::testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override
    {
        for (const char* directory : {"pub", "mi carpeta", "Música"})
            std::filesystem::create_directory(served.path() / directory);
        for (const char* file : {"leeme.txt", "mi fichero.txt", "informe  final.doc", "canción.mp3", "Zeta.TXT",
                                 "mi carpeta/dentro de.txt"})
            served.write(file, "x");
        if (GetParam() == ServerKind::Vsftpd) {
            served.write(kLatin1File, "x");
            served.write(kLatin1Directory + "/caf\xE9 solo.txt", "x");
        }

        std::uint16_t port = 0;
        std::string user;
        std::string password;
        if (GetParam() == ServerKind::Pyftpdlib) {
            pyftpdlib = std::make_unique<PyftpdlibServer>(served.path());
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
        settings.connectTimeout = settings.replyTimeout = settings.dataIdleTimeout = 10s;
        auto client = std::make_unique<engine::FtpClient>(settings);
        client->setEventHook([] { QCoreApplication::processEvents(); });
        client->ServerHost = "127.0.0.1";
        client->ServerPort = port;
        client->LoginUser = user;
        client->LoginPassword = password;
        MakeWindow(std::move(client));
        main->FTP().Connect();
        ASSERT_TRUE(main->FTP().IsConnected());
    }

    void ExpectIdle() const
    {
        EXPECT_TRUE(main->RemoteFiles->isEnabled());
        EXPECT_FALSE(main->RefreshingRemote());
        EXPECT_FALSE(recorder.hourglass);
        EXPECT_TRUE(main->EstadoFTP->text().isEmpty());
    }

    TempDir served{"quindo-listing"};
    std::unique_ptr<PyftpdlibServer> pyftpdlib;
    std::unique_ptr<VsftpdServer> vsftpd;
};

TEST_P(RemoteListingServerTest, ListsThePreparedTreeAndEntersADirectoryByItsListedBytes)
{
    const bool latin1 = GetParam() == ServerKind::Vsftpd;
    main->RefreshRemote();
    ExpectIdle();
    QStringList directories{"mi carpeta", "Música", "pub"};
    QStringList files{"canción.mp3", "informe  final.doc", "leeme.txt", "mi fichero.txt", "Zeta.TXT"};
    if (latin1) {
        directories.prepend(QStringLiteral("Café"));
        files.prepend(QStringLiteral("baño.txt"));
    }
    EXPECT_EQ(Names(*main->RemoteDirectories), directories);
    EXPECT_EQ(Names(*main->RemoteFiles), files);
    EXPECT_EQ(main->RemotePWD->text(), QString::fromStdString(main->FTP().RemoteDirectory()));
    EXPECT_FALSE(main->RemotePWD->text().isEmpty());

    const int row = Row(*main->RemoteFiles, QStringLiteral("canción.mp3"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(main->RemoteFiles->Raw(row), "canción.mp3");
    if (latin1) {
        EXPECT_EQ(main->RemoteFiles->Raw(0), kLatin1File);
    }

    // The listed bytes go back to the server as they are.
    const QString entered = latin1 ? QStringLiteral("Café") : QStringLiteral("mi carpeta");
    const int directory = Row(*main->RemoteDirectories, entered);
    ASSERT_GE(directory, 0);
    ASSERT_TRUE(main->FTP().ChangeDirectory(main->RemoteDirectories->Raw(directory)));
    main->RefreshRemote();
    ExpectIdle();
    EXPECT_TRUE(Names(*main->RemoteDirectories).isEmpty());
    EXPECT_EQ(Names(*main->RemoteFiles),
              QStringList{latin1 ? QStringLiteral("café solo.txt") : QStringLiteral("dentro de.txt")});
    EXPECT_TRUE(main->RemotePWD->text().endsWith(entered));
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteListingServerTest, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return info.param == ServerKind::Pyftpdlib ? "pyftpdlib" : "vsftpd";
                         });

// A server whose listing never ends: the pane keeps what was read up to the
// component's bound, as after any listing that broke, and is ready again.
class EndlessRemoteListingTest : public MainWindowFixture { };

TEST_F(EndlessRemoteListingTest, ShowsTheEntriesUpToTheBoundAndTheSessionGoesOn)
{
    ScriptedFtpServer server;
    std::string hundredNames;
    for (int i = 0; i < 100; ++i)
        hundredNames += "-rw-r--r-- 1 u g 5 Jan 1 00:00 f" + std::to_string(i) + "\r\n";
    server.setListing(hundredNames);
    server.repeatListing();
    engine::FtpSettings settings;
    settings.connectTimeout = settings.replyTimeout = settings.dataIdleTimeout = settings.abortTimeout = 5s;
    settings.maxListingLines = 1000;
    auto client = std::make_unique<engine::FtpClient>(settings);
    client->setEventHook([] { QCoreApplication::processEvents(); });
    client->ServerHost = "127.0.0.1";
    client->ServerPort = server.port();
    client->LoginUser = "alice";
    client->LoginPassword = "secret";
    MakeWindow(std::move(client));
    main->FTP().Connect();
    ASSERT_TRUE(main->FTP().IsConnected());

    main->ClearLastFtpError();
    main->RefreshRemote();
    EXPECT_EQ(main->LastFtpError(), FtpError::ListingTooLong);
    EXPECT_EQ(main->RemoteFiles->Count(), 1000);
    EXPECT_EQ(Names(*main->RemoteDirectories), QStringList{});
    EXPECT_EQ(main->RemotePWD->text(), QStringLiteral("/"));
    EXPECT_TRUE(main->RemoteFiles->isEnabled());
    EXPECT_FALSE(main->RefreshingRemote());
    EXPECT_FALSE(recorder.hourglass);
    EXPECT_TRUE(main->EstadoFTP->text().isEmpty());
    EXPECT_TRUE(main->FTP().MakeDirectory("after")) << "the session is in step after the abort";
}

}  // namespace
}  // namespace quindo::testing
