// The main window without a mouse: each key against the commands the
// scripted server receives, the pictures on Space and Return, the Tab order,
// and the focus coming back to the entry the user was on.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/Main.h"
#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpClient.h"
#include "panes/DirectoryNameDialog.h"
#include "panes/PaneList.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "ui/ClickLabel.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

// Drives the real main window and a real FtpClient, logged in to a ScriptedFtpServer. Each test
// puts the focus somewhere, presses keys through QTest on the focused widget, and then checks the
// commands the server logged after a mark, the messages the recorder took, the local files and
// where the focus ended. The local directory is the current directory for the whole test, so local
// operations act inside it. kListing holds one directory and three files for the remote pane.
const std::string kListing = "drwxr-xr-x 2 u g 4096 Jan 01 00:00 docs\r\n"
                             "-rw-r--r-- 1 u g 3 Jan 01 00:00 a.txt\r\n"
                             "-rw-r--r-- 1 u g 3 Jan 01 00:00 b.txt\r\n"
                             "-rw-r--r-- 1 u g 3 Jan 01 00:00 c.txt\r\n";

// The real main window on the real component, logged in to the scripted
// server, both panes listed, the window active so that its keys reach it.
class KeyboardTest : public MainWindowFixture {
protected:
    // The server's files and listing are set before the client connects, so the first remote
    // listing already shows them.
    void SetUp() override
    {
        server.setListing(kListing);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            server.setFile(name, name);
        local.write("subir.txt", "subir");
        local.write("borrar.txt", "borrar");
        fs::create_directory(local.path() / "sub");
        auto client = std::make_unique<engine::FtpClient>();
        // The client calls this hook from inside its work, so queued Qt events, such as the timers
        // and Escape presses below, run while a call is still under way.
        client->setEventHook([] { QCoreApplication::processEvents(); });
        client->setKnownServersFile((settings.path() / "FtpQuindo.known").string());
        client->ServerHost = "127.0.0.1";
        client->ServerPort = server.port();
        client->LoginUser = "alice";
        client->LoginPassword = "secret";
        // Kept before the move: the window owns the client afterwards, and client is empty once
        // moved.
        session = client.get();
        MakeWindow(std::move(client));
        main->show();
        // Keys reach the window only while it is active, hence the wait before anything is
        // pressed.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        session->Connect();
        ASSERT_TRUE(session->IsConnected());
        main->RefreshLocal();
        main->RefreshRemote();
    }

    // Puts the focus on a list's entry as the arrow keys would, without selecting it.
    void FocusOn(PaneList& list, const QString& entry)
    {
        list.setFocus(Qt::TabFocusReason);
        // NoUpdate moves the current entry without touching the selection, so what Select chose
        // before stays selected.
        list.selectionModel()->setCurrentIndex(list.model()->index(Row(list, entry), 0), QItemSelectionModel::NoUpdate);
        ASSERT_EQ(QApplication::focusWidget(), &list);
    }

    static void Press(Qt::Key key)
    {
        // Keys go to whatever widget has the focus, as a real keystroke would; the ASSERT stops
        // only this helper.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
    }

    // The commands the server got from this point on, by verb and argument.
    std::size_t Mark() const { return server.commands().size(); }
    // Copies the log and returns the entries from mark onward. With a mark of 7 and 9 commands
    // logged, the last 2 are returned. The mark must not exceed the log's size.
    std::vector<std::string> Since(std::size_t mark) const
    {
        const std::vector<std::string> all = server.commands();
        return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
    }
    static bool Contains(const std::vector<std::string>& commands, const std::string& command)
    {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }
    // rfind(verb, 0) == 0 is a prefix test. An empty verb would match every line, which is why
    // callers skip an empty absent.
    static bool AnyStartsWith(const std::vector<std::string>& commands, const std::string& verb)
    {
        return std::any_of(commands.begin(), commands.end(),
                           [&](const std::string& line) { return line.rfind(verb, 0) == 0; });
    }

    TempDir local{"quindo-local"};
    TempDir settings{"quindo-settings"};
    // Made after local, so that directory already exists when it becomes the current one.
    CurrentDirectory inLocal{local.path()};
    ScriptedFtpServer server;
    // Not owned: it points into the client the window holds.
    engine::FtpClient* session = nullptr;
};

// What a row of the key table looks at afterwards.
struct World {
    // References into the running test, valid only while a row's check runs.
    const TempDir& local;
    ScriptedFtpServer& server;
    PlatformRecorder& recorder;
    Main& main;
};

struct KeyRow {
    const char* what;
    // Where the focus is, on which entry, and which file entries are selected.
    PaneList* Main::*list;
    // The entry that becomes current, which is not necessarily a selected one.
    QString entry;
    QStringList selected;
    Qt::Key key;
    // Pushed to the recorder in order, one per message box the key opens.
    std::vector<MessageAnswer> answers;
    QString typed;                      // the answer of a directory-name dialog, if one opens
    std::vector<std::string> commands;  // each reaches the server
    std::string absent;                 // no command starting so reaches it
    // May be null; the test calls it only when it is set.
    std::function<void(const World&)> check;
};

// Lets gtest print a row by its name instead of by its bytes.
void PrintTo(const KeyRow& row, std::ostream* out)
{
    *out << row.what;
}

class KeyTable : public KeyboardTest, public ::testing::WithParamInterface<KeyRow> { };

TEST_P(KeyTable, KeyDoesWhatItsControlDoes)
{
    const KeyRow& row = GetParam();
    // Rows hold member pointers, not widgets, because each test builds its own window; this picks
    // that window's pane.
    PaneList& list = *((*main).*row.list);
    Select(list, row.selected);
    FocusOn(list, row.entry);
    for (MessageAnswer answer : row.answers)
        recorder.answers.push_back(answer);
    if (!row.typed.isEmpty())
        Answer(row.typed);
    // The mark is taken just before the key, so only the key's commands are compared.
    const std::size_t mark = Mark();
    Press(row.key);
    const std::vector<std::string> sent = Since(mark);
    for (const std::string& command : row.commands)
        EXPECT_TRUE(Contains(sent, command)) << command;
    if (!row.absent.empty()) {
        EXPECT_FALSE(AnyStartsWith(sent, row.absent)) << row.absent;
    }
    if (row.check) {
        row.check(World{local, server, recorder, *main});
    }
}

// The recorder logs a message as kind|title|text; these are the exact delete questions for each
// pane.
const QString kAskRemote = QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar fichero remoto: a.txt ?");
const QString kAskLocal = QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar fichero local: borrar.txt ?");

// One row per key and pane. In the F7 rows the typed "Nueva" reaches the server as "MKD nueva" and
// the disk as the directory nueva, so the name is lower-cased on its way.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(KeyRow{"F5InTheRemotePaneDownloads",
                             &Main::RemoteFiles,
                             "a.txt",
                             {"a.txt", "b.txt"},
                             Qt::Key_F5,
                             {},
                             {},
                             {"RETR a.txt", "RETR b.txt"},
                             "STOR",
                             [](const World& t) {
                                 // Each downloaded file holds what the server serves for it, which
                                 // here is its own name.
                                 EXPECT_EQ(t.local.read("a.txt"), "a.txt");
                                 EXPECT_EQ(t.local.read("b.txt"), "b.txt");
                             }},
                      KeyRow{"F5InTheLocalPaneUploads",
                             &Main::LocalFiles,
                             "subir.txt",
                             {"subir.txt"},
                             Qt::Key_F5,
                             {},
                             {},
                             {"RNTO subir.txt"},
                             "RETR",
                             [](const World& t) { EXPECT_EQ(t.server.storedFile("subir.txt"), "subir"); }},
                      KeyRow{"DeleteInTheRemotePaneAsksThenDeletes",
                             &Main::RemoteFiles,
                             "a.txt",
                             {"a.txt"},
                             Qt::Key_Delete,
                             {MessageAnswer::Yes},
                             {},
                             {"DELE a.txt"},
                             "",
                             [](const World& t) {
                                 // Exactly one question is asked, for the entry that is both
                                 // current and selected.
                                 EXPECT_EQ(t.recorder.Messages(QStringLiteral("question")), QStringList{kAskRemote});
                             }},
                      KeyRow{"DeleteAnsweredNoDeletesNothing",
                             &Main::RemoteFiles,
                             "a.txt",
                             {"a.txt"},
                             Qt::Key_Delete,
                             {MessageAnswer::No},
                             {},
                             {},
                             "DELE",
                             [](const World& t) {
                                 // The question is still asked; answering No must stop any DELE
                                 // from going out.
                                 EXPECT_EQ(t.recorder.Messages(QStringLiteral("question")), QStringList{kAskRemote});
                             }},
                      KeyRow{"DeleteInTheLocalPaneAsksThenDeletesTheFile",
                             &Main::LocalFiles,
                             "borrar.txt",
                             {"borrar.txt"},
                             Qt::Key_Delete,
                             {MessageAnswer::Yes},
                             {},
                             {},
                             "DELE",
                             [](const World& t) {
                                 // A local delete sends nothing to the server; the file must be
                                 // gone from disk.
                                 EXPECT_EQ(t.recorder.Messages(QStringLiteral("question")), QStringList{kAskLocal});
                                 EXPECT_FALSE(fs::exists(t.local.path() / "borrar.txt"));
                             }},
                      KeyRow{"ReturnOnARemoteDirectoryEntersIt",
                             &Main::RemoteDirectories,
                             "docs",
                             {},
                             Qt::Key_Return,
                             {},
                             {},
                             {"CWD docs", "LIST"},
                             "",
                             nullptr},
                      KeyRow{"ReturnOnALocalDirectoryEntersIt",
                             &Main::LocalDirectories,
                             "sub",
                             {},
                             Qt::Key_Return,
                             {},
                             {},
                             {},
                             "CWD",
                             [](const World& t) {
                                 // Only the end of the path is checked, because the temporary
                                 // directory's full path changes from run to run.
                                 EXPECT_TRUE(t.main.LocalPWD->text().endsWith(QStringLiteral("/sub")))
                                     << t.main.LocalPWD->text().toStdString();
                             }},
                      KeyRow{"BackspaceInTheRemotePaneGoesUp",
                             &Main::RemoteFiles,
                             "a.txt",
                             {},
                             Qt::Key_Backspace,
                             {},
                             {},
                             {"CDUP"},
                             "",
                             nullptr},
                      KeyRow{"BackspaceInTheLocalPaneGoesUp",
                             &Main::LocalFiles,
                             "subir.txt",
                             {},
                             Qt::Key_Backspace,
                             {},
                             {},
                             {},
                             "CDUP",
                             [](const World& t) {
                                 // Going up from the temporary directory must land on its parent
                                 // exactly.
                                 EXPECT_EQ(t.main.LocalPWD->text().toStdString(),
                                           t.local.path().parent_path().string());
                             }},
                      KeyRow{"F7InTheRemotePaneCreatesADirectory",
                             &Main::RemoteDirectories,
                             "docs",
                             {},
                             Qt::Key_F7,
                             {},
                             QStringLiteral("Nueva"),
                             {"MKD nueva"},
                             "",
                             nullptr},
                      KeyRow{"F7InTheLocalPaneCreatesADirectory",
                             &Main::LocalFiles,
                             "subir.txt",
                             {},
                             Qt::Key_F7,
                             {},
                             QStringLiteral("Nueva"),
                             {},
                             "MKD",
                             [](const World& t) { EXPECT_TRUE(fs::is_directory(t.local.path() / "nueva")); }}),
    [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.what); });

TEST_F(KeyboardTest, SpaceAndReturnOnAFocusedPictureActAsItsClick)
{
    // Space on the download arrow sends the selected remote file, as its click does.
    Select(*main->RemoteFiles, {"a.txt"});
    main->HaciaLocal->setFocus(Qt::TabFocusReason);
    std::size_t mark = Mark();
    Press(Qt::Key_Space);
    EXPECT_TRUE(Contains(Since(mark), "RETR a.txt"));

    Select(*main->LocalFiles, {"subir.txt"});
    main->HaciaRemoto->setFocus(Qt::TabFocusReason);
    mark = Mark();
    Press(Qt::Key_Return);
    EXPECT_TRUE(Contains(Since(mark), "RNTO subir.txt"));
    // The picture keeps the focus after its command, so the key can be pressed again.
    EXPECT_EQ(QApplication::focusWidget(), main->HaciaRemoto) << "the focus stays on the picture";
}

TEST_F(KeyboardTest, EscapeDuringAThrottledDownloadAbortsIt)
{
    // 4 << 20 is 4194304 bytes, the size the listing below gives for grande.bin.
    const std::string big(4 << 20, 'x');
    server.setFile("grande.bin", big);
    server.setListing(kListing + "-rw-r--r-- 1 u g 4194304 Jan 01 00:00 grande.bin\r\n");
    main->RefreshRemote();
    // The data stalls after 256 << 10 = 262144 bytes, about 6 percent of the file, so progress
    // passes 1 percent and the download then waits.
    server.add({.verb = "RETR", .action = FaultRule::StallData, .bytes = 256 << 10});
    Select(*main->RemoteFiles, {"grande.bin"});
    FocusOn(*main->RemoteFiles, QStringLiteral("grande.bin"));

    bool escaped = false;
    // Wraps the existing handler so the window still shows the progress.
    const auto showProgress = session->OnFtpProgress;
    session->OnFtpProgress = [&](std::int64_t done, std::int64_t total, std::int16_t percent) {
        showProgress(done, total, percent);
        // Once bytes have come: the first event comes before the server answers RETR.
        if (escaped || percent < 1 || percent >= 100)
            return;
        escaped = true;
        // Pressed while the call waits for data, as the user would.
        QTimer::singleShot(50, main.get(), [this] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    };
    const std::size_t mark = Mark();
    Press(Qt::Key_F5);

    // Press returns only once the download is over, so everything below checks the state after the
    // abort.
    ASSERT_TRUE(escaped);
    EXPECT_TRUE(Contains(Since(mark), "ABOR"));
    EXPECT_TRUE(main->CancelBtn->isHidden());
    EXPECT_EQ(recorder.Messages(QStringLiteral("exclamation")),
              QStringList{QStringLiteral("exclamation|FTP Quindo|No puede transferirse el fichero grande.bin")});
    // The file that failed stays selected, ready to be tried again.
    EXPECT_EQ(Selected(*main->RemoteFiles), QStringList{QStringLiteral("grande.bin")});
}

// One way a server can hold a file inside a batch of three, downloaded with a single F5.
struct HeldRow {
    const char* name;
    const char* held;  // the file of the batch a.txt, b.txt, c.txt whose RETR the server holds
    bool sentAhead;    // its commands went out behind the file before it
    bool deaf;         // the server takes no command after it, ABOR included: the next file logs in again
};

class HeldDownload : public KeyboardTest, public ::testing::WithParamInterface<HeldRow> { };

// A server that holds RETR before its 150: the stop button shows as the file
// starts, Escape stops it within a second, the older local copy stays, and
// the batch goes on with its next file.
TEST_P(HeldDownload, EscapeStopsTheFileBeforeTheServerAnswers)
{
    const HeldRow& row = GetParam();
    engine::FtpSettings limits;
    // A 5 second reply timeout is far above the 1 second bound checked below, so the stop cannot
    // come from the timeout.
    limits.replyTimeout = std::chrono::seconds(5);
    session->setSettings(limits);
    // With sentAhead, the first RETR gets this 150 reply once, and the RETR after it meets the
    // held rule.
    if (row.sentAhead)
        server.add({.verb = "RETR", .times = 1, .text = "150 Opening data connection."});
    // An empty text means the server sends no reply to this RETR.
    server.add({.verb = "RETR", .times = 1, .text = ""});  // held: no reply at all
    if (row.deaf)
        server.add({.verb = "RETR", .times = 1, .action = FaultRule::Deaf});
    // The listed sizes are the files' own: no file is fetched twice.
    server.setListing("-rw-r--r-- 1 u g 5 Jan 01 00:00 a.txt\r\n"
                      "-rw-r--r-- 1 u g 5 Jan 01 00:00 b.txt\r\n"
                      "-rw-r--r-- 1 u g 5 Jan 01 00:00 c.txt\r\n");
    main->RefreshRemote();
    // A stopped download must leave this text in place.
    local.write(row.held, "older local copy");
    const std::string heldRetr = std::string("RETR ") + row.held;
    const QString heldName = QString::fromLatin1(row.held);
    Select(*main->RemoteFiles, {"a.txt", "b.txt", "c.txt"});
    FocusOn(*main->RemoteFiles, QStringLiteral("a.txt"));

    bool sentBeforeItsFirstEvent = false;
    bool firstEventSeen = false;
    const auto showProgress = session->OnFtpProgress;
    session->OnFtpProgress = [&](std::int64_t done, std::int64_t total, std::int16_t percent) {
        // On the first progress event whose status names the held file, it records whether that
        // file's RETR had already been sent.
        if (!firstEventSeen && main->EstadoFTP->text().contains(heldName)) {
            firstEventSeen = true;
            sentBeforeItsFirstEvent = Contains(server.commands(), heldRetr);
        }
        showProgress(done, total, percent);
    };
    using Clock = std::chrono::steady_clock;
    // A zero time point means the event has not happened yet.
    Clock::time_point escapedAt{};
    Clock::time_point stoppedAt{};
    const auto raiseError = session->OnFtpError;
    session->OnFtpError = [&](std::int16_t code, const std::string& description, const std::string& reply) {
        // Only the first cancellation is timed; errors from other causes pass through untouched.
        if (code == FtpError::Cancelled && stoppedAt == Clock::time_point{})
            stoppedAt = Clock::now();
        raiseError(code, description, reply);
    };
    // Pressed as the user would, once the stop button shows and the server holds the file.
    QTimer watch;
    watch.setInterval(10);
    // Checks every 10 ms and presses Escape once all three hold: the stop button shows, the status
    // names the held file, and its RETR reached the server.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!main->CancelBtn->isVisible() || !main->EstadoFTP->text().contains(heldName)
            || !Contains(server.commands(), heldRetr))
            return;
        watch.stop();
        escapedAt = Clock::now();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    watch.start();
    // The watch timer fires through the event hook while this press is still transferring.
    Press(Qt::Key_F5);
    watch.stop();

    ASSERT_NE(escapedAt, Clock::time_point{}) << "no stop button while the server held " << row.held;
    ASSERT_NE(stoppedAt, Clock::time_point{});
    // From the Escape press to the cancellation error must take less than one second.
    EXPECT_LT(std::chrono::duration<double>(stoppedAt - escapedAt).count(), 1.0);
    if (row.sentAhead) {
        EXPECT_TRUE(sentBeforeItsFirstEvent) << "the commands of " << row.held << " went ahead";
    }
    EXPECT_EQ(recorder.Messages(QStringLiteral("exclamation")),
              QStringList{QStringLiteral("exclamation|FTP Quindo|No puede transferirse el fichero ") + heldName});
    EXPECT_EQ(local.read(row.held), "older local copy");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        if (std::string(name) != row.held) {
            EXPECT_EQ(local.read(name), name) << "the rest of the batch is transferred";
        }
    }
    // Only the held file stays selected; the files that arrived are no longer selected.
    EXPECT_EQ(Selected(*main->RemoteFiles), QStringList{heldName});
    EXPECT_TRUE(main->CancelBtn->isHidden());
}

// Holding the first file, a file whose commands went out behind the one before it, and a server
// that also ignores ABOR.
INSTANTIATE_TEST_SUITE_P(Batch, HeldDownload,
                         ::testing::Values(HeldRow{"FirstFile", "a.txt", false, false},
                                           HeldRow{"SentAhead", "b.txt", true, false},
                                           HeldRow{"AbortNotTaken", "a.txt", false, true}),
                         [](const ::testing::TestParamInfo<HeldRow>& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, AfterAnOperationTheFocusIsBackOnTheEntryOrItsNeighbour)
{
    // Downloading keeps the entry; deleting it leaves the next one; entering a directory keeps the list.
    Select(*main->RemoteFiles, {"b.txt"});
    FocusOn(*main->RemoteFiles, QStringLiteral("b.txt"));
    Press(Qt::Key_F5);
    EXPECT_EQ(QApplication::focusWidget(), main->RemoteFiles);
    EXPECT_EQ(main->RemoteFiles->CurrentText(), QStringLiteral("b.txt"));

    // b.txt is dropped from the listing, so after the delete refreshes the pane the current entry
    // becomes its neighbour, c.txt.
    server.setListing("-rw-r--r-- 1 u g 3 Jan 01 00:00 a.txt\r\n-rw-r--r-- 1 u g 3 Jan 01 00:00 c.txt\r\n");
    // Selected again, because the download before may have changed the selection.
    Select(*main->RemoteFiles, {"b.txt"});
    recorder.answers.push_back(MessageAnswer::Yes);
    Press(Qt::Key_Delete);
    EXPECT_EQ(QApplication::focusWidget(), main->RemoteFiles);
    EXPECT_EQ(main->RemoteFiles->CurrentText(), QStringLiteral("c.txt"));

    // The old listing is restored and shown, so docs is there to enter.
    server.setListing(kListing);
    main->RefreshRemote();
    FocusOn(*main->RemoteDirectories, QStringLiteral("docs"));
    Press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), main->RemoteDirectories);
    EXPECT_GE(main->RemoteDirectories->CurrentRow(), 0);
}

TEST_F(KeyboardTest, F6SwitchesBetweenTheFileListsAndF1OpensTheHelp)
{
    FocusOn(*main->LocalDirectories, QStringLiteral("sub"));
    // From the directory list, F6 goes to the remote file list first, then alternates between the
    // two file lists.
    Press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), main->RemoteFiles);
    Press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), main->LocalFiles);
    Press(Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), main->RemoteFiles);

    recorder.log.clear();
    Press(Qt::Key_F1);
    // F1 starts exactly one program, xdg-open, with the help page.
    ASSERT_EQ(recorder.log.size(), 1);
    EXPECT_TRUE(recorder.log.front().startsWith(QStringLiteral("start|xdg-open|")));
}

TEST_F(KeyboardTest, KeysWaitForTheBusyLockAsTheControlsDo)
{
    Select(*main->RemoteFiles, {"a.txt"});
    FocusOn(*main->RemoteFiles, QStringLiteral("a.txt"));
    // Locks the controls as a running operation would.
    main->SetControlsEnabled(false);
    const std::size_t mark = Mark();
    // Sent to the window itself, so no list or control has to take them.
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_Delete, Qt::Key_F7, Qt::Key_Backspace})
        QTest::keyClick(main.get(), key);
    EXPECT_TRUE(Since(mark).empty());
    EXPECT_TRUE(recorder.Messages(QStringLiteral("question")).isEmpty());
    // No command, no question and no modal dialog comes from any of the four keys.
    EXPECT_TRUE(recorder.Messages(QStringLiteral("modal")).isEmpty());
}

using TabOrderTest = MainWindowFixture;

TEST_F(TabOrderTest, PicturesComeAfterTheDescribedControls)
{
    ShowWindow();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    main->BinaryMode->setFocus(Qt::TabFocusReason);
    QStringList stops;
    // At most 40 Tab presses; the walk stops when the focus comes back to BinaryMode, after the 23
    // stops expected below.
    for (int i = 0; i < 40; ++i) {
        stops << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == main->BinaryMode)
            break;
    }
    const QStringList expected = {
        "BinaryMode",  "Minus",       "Drive1",     "LoAnterior",        "LocalDirectories", "LocalRD",  "LocalMD",
        "LocalCD",     "LocalFiles",  "ReAnterior", "RemoteDirectories", "RemoteRD",         "RemoteMD", "RemoteCD",
        "RemoteFiles", "BorrarLocal", "HaciaLocal", "HaciaRemoto",       "BorrarRemoto",     "Image5",   "Image4",
        "Image2",      "Image3"};
    EXPECT_EQ(stops, expected);
    // The stop button is left out of the walk because it is hidden, yet it still takes the focus
    // by Tab alone.
    EXPECT_EQ(main->CancelBtn->focusPolicy(), Qt::TabFocus) << "taken by Tab while shown, never by a click";
}

TEST_F(TabOrderTest, AFocusedPictureShowsAMarkAndLooksAsBeforeOtherwise)
{
    ShowWindow();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    const QImage before = main->HaciaLocal->grab().toImage();
    main->HaciaLocal->setFocus(Qt::TabFocusReason);
    const QImage focused = main->HaciaLocal->grab().toImage();
    main->LocalFiles->setFocus(Qt::TabFocusReason);
    const QImage after = main->HaciaLocal->grab().toImage();
    // The focus mark changes the picture; once the focus leaves, it looks exactly as before.
    EXPECT_NE(focused, before);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(main->HaciaLocal->HasBorder()) << "the pressed look stays the mouse's";
}

}  // namespace
}  // namespace quindo::testing
