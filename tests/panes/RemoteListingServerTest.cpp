#include "app/Main.h"
#include "connection/engine/FtpClient.h"
#include "panes/PaneList.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/VsftpdServer.h"
#include "tests/widgets/PlatformRecorder.h"
#include "tests/widgets/QtPrinters.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace quindo {
namespace {

using namespace std::chrono_literals;
using test::PlatformRecorder;

enum class ServerKind { Pyftpdlib, Vsftpd };

// A file in Latin-1 bytes, which are not UTF-8. pyftpdlib sends names as
// UTF-8 and turns such bytes into "?", so only vsftpd serves it as it is.
const std::string kLatin1File = "ba\xF1o.txt";
const std::string kLatin1Directory = "Caf\xE9";

QStringList Texts(PaneList& list)
{
    QStringList texts;
    for (int row = 0; row < list.Count(); ++row)
        texts << list.Text(row);
    return texts;
}

int RowOf(PaneList& list, const QString& text)
{
    for (int row = 0; row < list.Count(); ++row)
        if (list.Text(row) == text)
            return row;
    return -1;
}

// The main window over the real component, logged in to a real server on
// loopback that serves a prepared tree.
class RemoteListingServerTest : public ::testing::TestWithParam<ServerKind> {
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
            pyftpdlib = std::make_unique<testing::PyftpdlibServer>(served.path());
            if (!pyftpdlib->unavailableReason().empty())
                GTEST_SKIP() << pyftpdlib->unavailableReason();
            port = pyftpdlib->port();
            user = testing::PyftpdlibServer::User;
            password = testing::PyftpdlibServer::Password;
        } else {
            vsftpd = std::make_unique<testing::VsftpdServer>(served.path());
            if (!vsftpd->unavailableReason().empty())
                GTEST_SKIP() << vsftpd->unavailableReason();
            port = vsftpd->port();
            user = testing::VsftpdServer::User;
            password = testing::VsftpdServer::Password;
        }

        engine::FtpSettings settings;
        settings.connectTimeout = settings.replyTimeout = settings.dataIdleTimeout = 10s;
        auto client = std::make_unique<engine::FtpClient>(settings);
        client->setEventHook([] { QCoreApplication::processEvents(); });
        client->ServerHost = "127.0.0.1";
        client->ServerPort = port;
        client->LoginUser = user;
        client->LoginPassword = password;
        main = std::make_unique<Main>(std::move(client));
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

    PlatformRecorder recorder;
    testing::TempDir served{"quindo-listing"};
    std::unique_ptr<testing::PyftpdlibServer> pyftpdlib;
    std::unique_ptr<testing::VsftpdServer> vsftpd;
    std::unique_ptr<Main> main;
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
    EXPECT_EQ(Texts(*main->RemoteDirectories), directories);
    EXPECT_EQ(Texts(*main->RemoteFiles), files);
    EXPECT_EQ(main->RemotePWD->text(), QString::fromStdString(main->FTP().RemoteDirectory()));
    EXPECT_FALSE(main->RemotePWD->text().isEmpty());

    const int row = RowOf(*main->RemoteFiles, QStringLiteral("canción.mp3"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(main->RemoteFiles->Raw(row), "canción.mp3");
    if (latin1) {
        EXPECT_EQ(main->RemoteFiles->Raw(0), kLatin1File);
    }

    // The listed bytes go back to the server as they are.
    const QString entered = latin1 ? QStringLiteral("Café") : QStringLiteral("mi carpeta");
    const int directory = RowOf(*main->RemoteDirectories, entered);
    ASSERT_GE(directory, 0);
    ASSERT_TRUE(main->FTP().ChangeDirectory(main->RemoteDirectories->Raw(directory)));
    main->RefreshRemote();
    ExpectIdle();
    EXPECT_TRUE(Texts(*main->RemoteDirectories).isEmpty());
    EXPECT_EQ(Texts(*main->RemoteFiles),
              QStringList{latin1 ? QStringLiteral("café solo.txt") : QStringLiteral("dentro de.txt")});
    EXPECT_TRUE(main->RemotePWD->text().endsWith(entered));
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteListingServerTest, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                             return info.param == ServerKind::Pyftpdlib ? "pyftpdlib" : "vsftpd";
                         });

}  // namespace
}  // namespace quindo
