/*
 * Runs the whole program against a real FTP server and checks what the user would see. The fixture
 * writes a small tree for pyftpdlib to serve, with names that contain blanks and a file with
 * binary bytes, and it also gives the program a local directory. SetUp starts the server and
 * builds the main window over a real FtpClient. Each test logs in, shows the window and acts only
 * through the window's widgets. It then checks the pane contents, the files on disk under the
 * served folder, and the message lines the recorder captured.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/Main.h"
#include "connection/engine/FtpClient.h"
#include "panes/DirectoryNameDialog.h"
#include "panes/PaneList.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "ui/ClickLabel.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

// Prefix of a recorder line for a warning box, in the form kind|title|text. Each test appends the
// text it expects after it.
const QString kError = QStringLiteral("exclamation|FTP Quindo - ERROR|");

// The program as a user meets it: the main window offscreen over the real
// FTP component, logging in to pyftpdlib on the loopback interface.
class BrowsingEndToEndTest : public MainWindowFixture {
protected:
    // The members are built in the order they are declared, so programDirectory already exists
    // when here is built from its path.
    BrowsingEndToEndTest()
        : MainWindowFixture(Main::FirstActivation::OpensConnection), programDirectory("quindo-program"),
          here(programDirectory.path())
    {
        served.write("leeme.txt", "hola\n");
        served.write("borrar.txt", "adiós\n");
        // The length is passed explicitly because the bytes begin with a NUL. Built from a plain
        // char pointer, the string would stop at that NUL and the file would be empty.
        served.write("mi fichero.txt", std::string("\x00\x01\xff", 3));
        served.write("pub/dentro.txt", "x");
        // An empty directory whose name has a blank. The refusal test can remove it with
        // fs::remove only because it holds nothing.
        fs::create_directory(served.path() / "Otra Carpeta");
        programDirectory.write("local.txt", "l");
    }

    void SetUp() override
    {
        server = std::make_unique<PyftpdlibServer>(served.path());
        // A machine without pyftpdlib skips the test and reports why, rather than failing it.
        if (!server->unavailableReason().empty())
            GTEST_SKIP() << server->unavailableReason();
        auto ftp = std::make_unique<engine::FtpClient>();
        // Every time the client invokes its hook, Qt events are processed, so the window can react
        // while an FTP command is still running.
        ftp->setEventHook([] { QCoreApplication::processEvents(); });
        MakeWindow(std::move(ftp));
    }

    void Login()
    {
        // Scripts the login dialog's answers for this server's port, using the server's fixed user
        // and password.
        ScriptLogin(programDirectory.path(), server->port(), PyftpdlibServer::User, PyftpdlibServer::Password);
    }

    // The listing of the untouched tree: directories and files each come in sorted order. The
    // first test checks it again only before it deletes anything.
    void ExpectServerRoot()
    {
        EXPECT_EQ(main->RemotePWD->text(), QStringLiteral("/"));
        EXPECT_EQ(Names(*main->RemoteDirectories), (QStringList{"Otra Carpeta", "pub"}));
        EXPECT_EQ(Names(*main->RemoteFiles), (QStringList{"borrar.txt", "leeme.txt", "mi fichero.txt"}));
    }

    TempDir served{"quindo-served"};
    TempDir programDirectory;
    CurrentDirectory here;
    std::unique_ptr<PyftpdlibServer> server;
};

TEST_F(BrowsingEndToEndTest, LogInBrowseBothPanesChangeTheServerAndConnectAgain)
{
    Login();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QCoreApplication::processEvents();

    ASSERT_TRUE(main->FTP().IsConnected()) << recorder.log.join('\n').toStdString();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - Conectado a: 127.0.0.1"));
    ExpectServerRoot();
    EXPECT_EQ(main->LocalPWD->text(), QString::fromStdString(programDirectory.path().string()));
    // programDirectory has no subdirectories, so the only entries left are the two navigation
    // ones.
    EXPECT_EQ(Names(*main->LocalDirectories), (QStringList{".", ".."}));
    EXPECT_TRUE(Names(*main->LocalFiles).contains(QStringLiteral("local.txt")));

    DoubleClick(*main->RemoteDirectories, "pub");
    EXPECT_EQ(main->RemotePWD->text(), QStringLiteral("/pub"));
    EXPECT_EQ(Names(*main->RemoteFiles), QStringList{"dentro.txt"});
    main->ReAnterior->click();
    ExpectServerRoot();

    // With Minus checked, the name typed as "  Nueva  " is created on the server as "nueva",
    // trimmed and in lower case.
    main->Minus->setChecked(true);
    Answer(QStringLiteral("  Nueva  "));
    main->RemoteMD->click();
    EXPECT_TRUE(fs::is_directory(served.path() / "nueva"));
    EXPECT_TRUE(Names(*main->RemoteDirectories).contains(QStringLiteral("nueva")));
    Click(*main->RemoteDirectories, "nueva");
    // One Yes for the single confirmation that removing a directory asks for.
    recorder.answers = {MessageAnswer::Yes};
    main->RemoteRD->click();
    EXPECT_FALSE(fs::exists(served.path() / "nueva"));
    EXPECT_FALSE(Names(*main->RemoteDirectories).contains(QStringLiteral("nueva")));

    Click(*main->RemoteFiles, "borrar.txt");
    Click(*main->RemoteFiles, "mi fichero.txt");
    // Two Yes answers, one for each of the two selected files, because each deletion asks
    // separately.
    recorder.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    QTest::mouseClick(main->BorrarRemoto, Qt::LeftButton);
    EXPECT_FALSE(fs::exists(served.path() / "borrar.txt"));
    EXPECT_FALSE(fs::exists(served.path() / "mi fichero.txt")) << "a name with a blank is sent whole";
    EXPECT_EQ(Names(*main->RemoteFiles), QStringList{"leeme.txt"});
    // A deletion that fails would raise an exclamation box, so an empty list shows that both names
    // reached the server.
    EXPECT_TRUE(recorder.Messages("exclamation").isEmpty()) << recorder.log.join('\n').toStdString();

    // The Yes answers the question shown before disconnecting; after that the remote panes are
    // emptied.
    recorder.answers = {MessageAnswer::Yes};
    QTest::mouseClick(main->Image5, Qt::LeftButton);
    EXPECT_FALSE(main->FTP().IsConnected());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - NO CONECTADO"));
    EXPECT_EQ(main->RemoteFiles->Count(), 0);

    Login();
    // Logging in again through the label must list the tree as it now stands, with only leeme.txt
    // left.
    QTest::mouseClick(main->Label7, Qt::LeftButton);
    ASSERT_TRUE(main->FTP().IsConnected());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - Conectado a: 127.0.0.1"));
    EXPECT_EQ(Names(*main->RemoteDirectories), (QStringList{"Otra Carpeta", "pub"}));
    EXPECT_EQ(Names(*main->RemoteFiles), QStringList{"leeme.txt"});
    EXPECT_TRUE(main->RemoteCD->isEnabled());
}

TEST_F(BrowsingEndToEndTest, AfterTheServerClosedTheIdleSessionADoubleClickStillEntersTheDirectory)
{
    // A server that closes sessions idle for 3 seconds, as public servers do after some minutes.
    server = std::make_unique<PyftpdlibServer>(served.path(), 0, fs::path(), fs::path(), 3);
    // SetUp has already skipped when pyftpdlib is missing, so a failure to start this second
    // server is a real error.
    ASSERT_TRUE(server->unavailableReason().empty()) << server->unavailableReason();
    Login();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(main->FTP().IsConnected()) << recorder.log.join('\n').toStdString();

    FtpComponent& ftp = main->FTP();
    QStringList statuses;
    // The window's own handler is captured by value as shown and runs first, so the status label
    // already holds the new text when it is recorded.
    ftp.OnFtpReconnecting = [&, shown = ftp.OnFtpReconnecting](bool reconnecting) {
        shown(reconnecting);
        statuses << main->EstadoFTP->text();
    };
    // Twice the server's 3-second idle limit, so the session has certainly been closed before the
    // double-click.
    QTest::qWait(6000);
    DoubleClick(*main->RemoteDirectories, "pub");

    EXPECT_EQ(main->RemotePWD->text(), QStringLiteral("/pub"));
    EXPECT_EQ(Names(*main->RemoteFiles), QStringList{"dentro.txt"});
    EXPECT_TRUE(recorder.Messages("exclamation").isEmpty()) << recorder.log.join('\n').toStdString();
    // One status is recorded when reconnecting starts and one when it ends, so two entries show
    // that exactly one reconnection happened.
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses.front(), QStringLiteral("Reconectando con el servidor FTP. Esperar..."));
    EXPECT_TRUE(ftp.IsConnected());
}

TEST_F(BrowsingEndToEndTest, WhenTheServerIsGoneForGoodTheWindowShowsTheSessionEnded)
{
    Login();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(main->FTP().IsConnected()) << recorder.log.join('\n').toStdString();

    // The server stops: the session it held is closed, and logging in again is refused.
    server.reset();
    // Only the messages caused by the failed double-click are compared.
    recorder.log.clear();
    DoubleClick(*main->RemoteDirectories, "pub");
    // Runs the event loop for 100 ms so that any work queued after the failure finishes before the
    // checks.
    QEventLoop idle;
    QTimer::singleShot(100, &idle, &QEventLoop::quit);
    idle.exec();

    EXPECT_EQ(recorder.Messages("exclamation"), QStringList{kError + "Es imposible cambiar de directorio"});
    EXPECT_FALSE(main->FTP().IsConnected());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - NO CONECTADO"));
    // When the session ends, all four panes are emptied, the local ones as well as the remote
    // ones.
    for (PaneList* list : {main->LocalDirectories, main->LocalFiles, main->RemoteDirectories, main->RemoteFiles})
        EXPECT_EQ(list->Count(), 0) << list->objectName().toStdString();
    EXPECT_TRUE(main->RemotePWD->text().isEmpty());
    EXPECT_FALSE(main->RemoteCD->isEnabled());
    EXPECT_TRUE(main->Image5->isEnabled());
}

TEST_F(BrowsingEndToEndTest, RefusalsOfTheServerEachGetTheirOwnMessage)
{
    Login();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(main->FTP().IsConnected()) << recorder.log.join('\n').toStdString();

    struct Row {
        const char* what;
        std::function<void()> act;
        QString message;
    };
    // The rows run in order against one session and share its state. For example, pub still holds
    // dentro.txt, so removing it is refused.
    const Row rows[] = {
        {"CD to a directory that does not exist",
         [&] {
             Answer(QStringLiteral("no-existe"));
             main->RemoteCD->click();
         },
         "Es imposible situarse en el directorio especificado"},
        {"create what exists",
         [&] {
             Answer(QStringLiteral("pub"));
             main->RemoteMD->click();
         },
         "No puede crearse directorio en servidor FTP"},
        {"remove a directory that is not empty",
         [&] {
             Click(*main->RemoteDirectories, "pub");
             recorder.answers = {MessageAnswer::Yes};
             main->RemoteRD->click();
         },
         "No puede borrarse directorio en servidor FTP"},
        {"enter a directory removed since the listing",
         [&] {
             // The directory is removed behind the listing, so the pane still shows it but the
             // server no longer has it.
             fs::remove(served.path() / "Otra Carpeta");
             DoubleClick(*main->RemoteDirectories, "Otra Carpeta");
         },
         "Es imposible cambiar de directorio"},
        {"delete a file removed since the listing",
         [&] {
             fs::remove(served.path() / "leeme.txt");
             Click(*main->RemoteFiles, "leeme.txt");
             recorder.answers = {MessageAnswer::Yes};
             QTest::mouseClick(main->BorrarRemoto, Qt::LeftButton);
         },
         "No puede Borrarse este arhivo del servidor"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        recorder.log.clear();
        row.act();
        EXPECT_EQ(recorder.Messages("exclamation"), QStringList{kError + row.message});
        EXPECT_TRUE(main->FTP().IsConnected());
        // After each refusal the session stays open and the remote pane stays at the root.
        EXPECT_EQ(main->RemotePWD->text(), QStringLiteral("/"));
    }
}

}  // namespace
}  // namespace quindo::testing
