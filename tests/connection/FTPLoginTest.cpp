/*
 * Tests the login dialog over a main window whose FTP component is scripted. The fake records
 * calls, runs hooks during Connect, and can refuse, fail or hang on request. MakeLogin builds a
 * fresh window and dialog whose program directory is a new temporary folder. ShowActive first
 * moves to "/" and then waits for the current directory to become that folder, which is the sign
 * that the settings file has been read. The tests cover layout, tab order, reading and saving the
 * settings file, field validation, host splitting, the connect sequence, refusal messages, shared
 * settings folders, the anonymous box, the ways out, the keyboard and help.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/Main.h"
#include "connection/FTPLogin.h"
#include "connection/api/FtpErrorCodes.h"
#include "core/FileLocations.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

// Recorder prefix for critical boxes. Expected message texts are appended to it.
const QString kError = QStringLiteral("critical|FTP Quindo - ERROR|");
const std::string kSettings = "FtpQuindo.ini";
// The exact bytes written when the fields hold servidor, usuario, " clave ", 21 and /pub. A
// bracketed header comes before each value, and lines end with CRLF. The password keeps its
// blanks, and the port is written as the number padded with blanks, so "21abc" is also saved as "
// 21 ". The same text, read back, fills the fields with those values.
const std::string kSavedFile =
    "[FTP Quindo - Archivo Inicializaci\xF3n]\r\n \r\n[HOST]\r\nservidor\r\n[NOMBRE USUARIO]\r\nusuario\r\n"
    "[PASSWORD]\r\n clave \r\n[PUERTO]\r\n 21 \r\n[DIRECTORIO REMOTO INICIAL]\r\n/pub\r\n";

// A login dialog over a main window with a scripted component; the program's
// directory is a fresh one, and the current directory is restored afterwards.
class FTPLoginTest : public MainWindowFixture {
protected:
    FTPLoginTest() { MakeLogin(); }

    // The dialog was built over *main and parented to it, so it is released before the base
    // teardown.
    void TearDown() override
    {
        login.reset();
        MainWindowFixture::TearDown();
    }

    // A fresh dialog over a fresh window.
    void MakeLogin()
    {
        // The old dialog is a child of the old window, so it is released before the window is
        // replaced.
        login.reset();
        MakeWindow();
        login = std::make_unique<FTPLogin>(*main, main.get());
        login->ProgramDirectory = QString::fromStdString(programDir.path().string());
    }

    // Shows the dialog and waits until it is active and has read the settings
    // file, which leaves the program's directory current.
    void ShowActive()
    {
        // Moving to "/" first makes the later change to the program directory a visible sign that
        // the dialog read the settings file.
        fs::current_path("/");
        login->show();
        login->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(login.get()));
        // current_path returns a resolved path, so the temporary folder is resolved as well before
        // the two are compared.
        const fs::path program = fs::canonical(programDir.path());
        // Polls for up to 500 × 10 ms, that is five seconds.
        for (int i = 0; i < 500 && fs::current_path() != program; ++i)
            QTest::qWait(10);
    }

    // Shows the dialog as the active window; the reading message of the
    // missing settings file and every other request so far are forgotten.
    void Show()
    {
        ShowActive();
        recorder.log.clear();
    }

    // All five fields are overwritten each time, so nothing from an earlier row carries over; the
    // remote directory defaults to empty.
    void Fill(const char* host, const char* user, const char* password, const char* port, const char* dir = "")
    {
        login->Host->setText(QString::fromUtf8(host));
        login->UserName->setText(QString::fromUtf8(user));
        login->Password->setText(QString::fromUtf8(password));
        login->Port->setText(QString::fromUtf8(port));
        login->DirRemoto->setText(QString::fromUtf8(dir));
    }

    // Returned in the order OK, Cancel, help; for example, {false, true, false} means only Cancel
    // is usable.
    QList<bool> ButtonsEnabled() const
    {
        return {login->OK->isEnabled(), login->Cancel->isEnabled(), login->btnAyuda->isEnabled()};
    }

    TempDir programDir{"quindo-login"};
    CurrentDirectory keepCurrent{fs::current_path()};
    std::unique_ptr<FTPLogin> login;
};

TEST_F(FTPLoginTest, LooksAsLaidOut)
{
    EXPECT_EQ(login->windowTitle(), QStringLiteral("FTP Quindo 1.0.2 - Conexión"));
    EXPECT_EQ(login->size(), QSize(428, 231));
    EXPECT_EQ(login->minimumSize(), login->maximumSize());
    // None of these title-bar controls is present, so the dialog can be left only through its own
    // buttons, Esc or a close request.
    for (const Qt::WindowType hint : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                      Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(login->windowFlags() & hint) << hint;
    EXPECT_EQ(login->palette().color(QPalette::Window), QColor(128, 0, 0));

    struct Row {
        QWidget* control;
        QRect pixels;
    };
    // Twips divided by fifteen; fitted labels keep their place and height.
    const Row rows[] = {
        {login->Host, {176, 16, 241, 19}},     {login->UserName, {176, 40, 241, 19}},
        {login->Password, {176, 64, 241, 19}}, {login->DirRemoto, {176, 96, 241, 19}},
        {login->Anonymous, {8, 120, 113, 17}}, {login->Label1, {176, 120, 153, 17}},
        {login->Port, {352, 120, 65, 19}},     {login->OK, {176, 152, 97, 25}},
        {login->Cancel, {280, 152, 97, 25}},   {login->btnAyuda, {384, 152, 33, 25}},
        {login->Frame1, {8, 176, 417, 9}},     {login->StatusLogin, {0, 216, 433, 17}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.control->geometry(), row.pixels) << row.control->metaObject()->className();
    // Fitted labels are as wide as their text needs; the table above lists only the controls with
    // fixed geometry.
    for (QLabel* fitted : {login->Label2, login->Label3, login->Label4, login->Label6}) {
        EXPECT_EQ(fitted->width(), fitted->sizeHint().width()) << fitted->text().toStdString();
        EXPECT_EQ(fitted->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    }
    EXPECT_TRUE(login->Label2->font().bold());
    EXPECT_FALSE(login->Label6->font().bold());
    EXPECT_EQ(login->Anonymous->text(), QStringLiteral("&Anónimo"));
    EXPECT_EQ(login->Anonymous->layoutDirection(), Qt::RightToLeft) << "caption left of the box";
    EXPECT_EQ(login->OK->text(), QStringLiteral("&Aceptar"));
    EXPECT_EQ(login->Cancel->text(), QStringLiteral("&Cancelar"));
    EXPECT_EQ(login->btnAyuda->text(), QStringLiteral("?"));
    // The status line fills its own background in the default colours rather than the dialog's
    // dark red.
    EXPECT_NE(login->StatusLogin->palette().color(QPalette::Window), QColor(128, 0, 0)) << "opaque, default colours";
    EXPECT_TRUE(login->StatusLogin->autoFillBackground());

    // No button is the default, so Enter in a text box presses nothing; a later test relies on
    // this.
    for (QPushButton* button : {login->OK, login->Cancel, login->btnAyuda}) {
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }
    EXPECT_EQ(login->Port->text(), QStringLiteral("21"));
    EXPECT_FALSE(login->Anonymous->isChecked());

    login->Password->setText(QStringLiteral("clave"));
    // Five characters typed, five asterisks shown.
    EXPECT_EQ(login->Password->displayText(), QStringLiteral("*****"));
}

TEST_F(FTPLoginTest, FocusStartsOnTheHostAndFollowsTheFieldOrder)
{
    Show();
    EXPECT_EQ(QApplication::focusWidget(), login->Host);
    const QList<QWidget*> expected{login->Host, login->UserName, login->Password, login->DirRemoto, login->Anonymous,
                                   login->Port, login->OK,       login->Cancel,   login->btnAyuda};
    QList<QWidget*> order;
    // Nine Tab presses visit the nine controls in order, and the last press returns to the host
    // field.
    for (int step = 0; step < expected.size(); ++step) {
        order << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(QApplication::focusWidget(), login->Host) << "the order wraps round";
}

TEST_F(FTPLoginTest, EachShowingReadsTheSettingsFileInTheProgramDirectory)
{
    struct Row {
        std::optional<std::string> file;
        QStringList fields;  // host, user, password, port, remote directory
        QStringList messages;
    };
    // In the third row the port line "veinte" is not a number and is read as "0". The last row has
    // no file at all: the fields keep their defaults and one critical message is shown.
    const Row rows[] = {
        {kSavedFile, {"servidor", "usuario", " clave ", "21", "/pub"}, {}},
        // Eight lines: the port and the directory keep what the dialog holds.
        {"t\r\n \r\n[HOST]\r\nh\r\n[U]\r\nu\r\n[P]\r\np\r\n", {"h", "u", "p", "21", ""}, {}},
        {"t\r\n \r\n[HOST]\r\nh\r\n[U]\r\nu\r\n[P]\r\np\r\n[PUERTO]\r\nveinte\r\n[D]\r\n",
         {"h", "u", "p", "0", ""},
         {}},
        {std::nullopt,
         {"", "", "", "21", ""},
         {kError + QStringLiteral("Se ha producido un error inesperado al abrira inicialización")}},
    };
    for (const Row& row : rows) {
        MakeLogin();
        // Each row starts without a file, so a row without one is not given the previous row's
        // file.
        fs::remove(programDir.path() / kSettings);
        if (row.file)
            programDir.write(kSettings, *row.file);
        recorder.log.clear();
        ShowActive();
        SCOPED_TRACE(row.fields.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(QStringList({login->Host->text(), login->UserName->text(), login->Password->text(),
                               login->Port->text(), login->DirRemoto->text()}),
                  row.fields);
        EXPECT_EQ(recorder.log, row.messages);
        // The program directory is left current so that the local pane lists it next.
        EXPECT_EQ(fs::current_path(), fs::canonical(programDir.path())) << "the local pane lists it next";
    }

    // A later showing reads the file again.
    login->hide();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    // The file is written only after the first showing, so finding servidor shows it was read
    // again.
    programDir.write(kSettings, kSavedFile);
    ShowActive();
    EXPECT_EQ(login->Host->text(), QStringLiteral("servidor"));
}

TEST_F(FTPLoginTest, TheFirstStartMessageComesOnceTheDialogIsActiveAndStandsOverIt)
{
    fs::remove(programDir.path() / kSettings);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    struct Seen {
        QString line;
        QWidget* active;
        bool dialogExposed;
    };
    QList<Seen> seen;
    // Each message is recorded together with the window that was active and whether the dialog was
    // on screen at that moment.
    recorder.onMessage = [&](const QString& line) {
        seen << Seen{line, QApplication::activeWindow(),
                     login->windowHandle() != nullptr && login->windowHandle()->isExposed()};
    };
    recorder.log.clear();
    login->show();
    EXPECT_TRUE(seen.isEmpty()) << "nothing is read before the dialog is active";
    login->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(login.get()));
    // Polls for up to five seconds for the single reading message.
    for (int i = 0; i < 500 && seen.isEmpty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].line, kError + QStringLiteral("Se ha producido un error inesperado al abrira inicialización"));
    EXPECT_EQ(seen[0].active, login.get()) << "the message box's parent is the active window: the dialog";
    EXPECT_TRUE(seen[0].dialogExposed) << "the dialog is on screen under the message";

    // Going to another window and back is no new display.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    login->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(login.get()));
    QTest::qWait(50);
    EXPECT_EQ(seen.size(), 1);
    recorder.onMessage = nullptr;
}

TEST_F(FTPLoginTest, ValidationStopsAtTheFirstUnusableFieldAndFocusesIt)
{
    struct Row {
        const char* host;
        const char* user;
        const char* password;
        const char* port;
        const char* message;  // nullptr: the fields may be used
        QLineEdit* FTPLogin::*focus;
    };
    // Fields are checked in the order host, user, password, port, and only the first unusable one
    // is reported. In the fourth row both password and port are unusable, but only the password is
    // named. Blanks alone count as empty. A port of "abc", "0" or "" is refused, while "21abc" and
    // " 2 1" pass.
    const Row rows[] = {
        {"", "", "", "", "Debe Indicarse Nombre del servidor FTP", &FTPLogin::Host},
        {"   ", "u", "p", "21", "Debe Indicarse Nombre del servidor FTP", &FTPLogin::Host},
        {"servidor", "   ", "p", "21", "Debe Indicarse Nombre de Usuario", &FTPLogin::UserName},
        {"servidor", "u", "   ", "", "Debe Indicarse Contraseña", &FTPLogin::Password},
        {"servidor", "u", "p", "abc", "Debe Indicarse Puerto (Normalmente es 21)", &FTPLogin::Port},
        {"servidor", "u", "p", "0", "Debe Indicarse Puerto (Normalmente es 21)", &FTPLogin::Port},
        {"servidor", "u", "p", "", "Debe Indicarse Puerto (Normalmente es 21)", &FTPLogin::Port},
        {"servidor", "u", "p", "21abc", nullptr, nullptr},
        {"servidor", "u", " p ", " 2 1", nullptr, nullptr},
    };
    Show();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.host) + "|" + row.user + "|" + row.password + "|" + row.port);
        Fill(row.host, row.user, row.password, row.port);
        // Focus is parked on help first, so a refusal can be seen moving it to the field at fault,
        // and an acceptance can be seen leaving it where it was.
        login->btnAyuda->setFocus();
        recorder.log.clear();
        EXPECT_EQ(login->VerificaCamps(), row.message == nullptr);
        if (row.message) {
            EXPECT_EQ(recorder.log, QStringList{kError + QString::fromUtf8(row.message)});
            EXPECT_EQ(QApplication::focusWidget(), login.get()->*row.focus);
        } else {
            EXPECT_TRUE(recorder.log.isEmpty());
            EXPECT_EQ(QApplication::focusWidget(), login->btnAyuda);
        }
    }
}

TEST_F(FTPLoginTest, RefusedValidationNeitherSavesNorConnects)
{
    Show();
    Fill("servidor", "usuario", "", "21");
    QTest::mouseClick(login->OK, Qt::LeftButton);
    EXPECT_EQ(recorder.log, QStringList{kError + QStringLiteral("Debe Indicarse Contraseña")});
    // A refused validation reaches neither the component nor the settings file, and all three
    // buttons stay usable.
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_FALSE(fs::exists(programDir.path() / kSettings));
    EXPECT_EQ(ButtonsEnabled(), QList<bool>({true, true, true}));
}

TEST_F(FTPLoginTest, HostIsTrimmedAndSplitWheneverItLosesTheFocus)
{
    struct Row {
        const char* typed;
        const char* dirBefore;
        const char* host;
        const char* dir;
    };
    // Leading and trailing spaces are trimmed, but not the tab in the last row. The host is cut at
    // the first "/" or "\", whichever comes first, and that separator starts the remote directory:
    // "a/b\c" becomes "a" and "/b\c". The directory is replaced only when a path was cut off.
    // "/pub" leaves an empty host.
    const Row rows[] = {
        {"  servidor/pub/docs  ", "", "servidor", "/pub/docs"},
        {"servidor\\datos", "", "servidor", "\\datos"},
        {"a/b\\c", "", "a", "/b\\c"},
        {"/pub", "/antes", "", "/pub"},
        {"servidor", "/antes", "servidor", "/antes"},
        {"  ftp.añoñuevo.es  ", "/antes", "ftp.añoñuevo.es", "/antes"},
        {"ftp.añoñuevo.es/música", "", "ftp.añoñuevo.es", "/música"},
        {" servidor\t", "", "servidor\t", ""},
    };
    Show();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        login->Host->setFocus();
        login->Host->setText(QString::fromUtf8(row.typed));
        login->DirRemoto->setText(QString::fromUtf8(row.dirBefore));
        // Moving focus to the user field makes the host field lose focus, which is when the split
        // happens.
        login->UserName->setFocus();
        EXPECT_EQ(login->Host->text(), QString::fromUtf8(row.host));
        EXPECT_EQ(login->DirRemoto->text(), QString::fromUtf8(row.dir));
    }
}

TEST_F(FTPLoginTest, ClickingAceptarFromTheHostSplitsItBeforeValidating)
{
    struct Row {
        const char* typed;
        QStringList messages;
        QStringList calls;
        const char* dir;
    };
    // In the second row the split leaves the host empty, so validation refuses it after the
    // directory has already been taken.
    const Row rows[] = {
        {"servidor/pub", {}, {"Connect|servidor|usuario|clave|21"}, "/pub"},
        {"/pub", {kError + QStringLiteral("Debe Indicarse Nombre del servidor FTP")}, {}, "/pub"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        MakeLogin();
        Show();
        Fill(row.typed, "usuario", "clave", "21");
        login->Host->setFocus();
        QTest::mouseClick(login->OK, Qt::LeftButton);
        EXPECT_EQ(recorder.Messages(QStringLiteral("critical")), row.messages);
        EXPECT_EQ(Calls(), row.calls);
        EXPECT_EQ(login->DirRemoto->text(), QString::fromUtf8(row.dir));
    }
}

TEST_F(FTPLoginTest, ConnectingSavesFirstThenConnectsWithTheFieldsAsTyped)
{
    Show();
    Fill("servidor", "usuario", " clave ", "21abc", "/pub");
    QString statusWhileConnecting;
    QList<bool> buttonsWhileConnecting;
    bool hourglassWhileConnecting = false;
    std::string fileWhileConnecting;
    // Runs inside the fake's Connect, so it captures the dialog's state while the attempt is under
    // way.
    ftp->during["Connect"] = [&] {
        statusWhileConnecting = login->StatusLogin->text();
        buttonsWhileConnecting = ButtonsEnabled();
        hourglassWhileConnecting = recorder.hourglass;
        fileWhileConnecting = programDir.read(kSettings);
    };
    login->OK->click();

    // The password is sent with its blanks, and "21abc" is sent as port 21.
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("Connect|servidor|usuario| clave |21")});
    EXPECT_EQ(statusWhileConnecting, QStringLiteral("Iniciando Conexión con el Servidor FTP..."));
    EXPECT_EQ(buttonsWhileConnecting, QList<bool>({false, true, false})) << "only Cancelar stays usable";
    EXPECT_TRUE(hourglassWhileConnecting);
    EXPECT_EQ(fileWhileConnecting, kSavedFile) << "the values are saved before the attempt";
    // The busy cursor is set, events are processed once, and the cursor is restored, all around
    // the single Connect call.
    EXPECT_EQ(recorder.log, QStringList({"hourglass", "yield", "pointer"}));

    // Connected: the dialog hides itself and its buttons stay off.
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(login->result(), QDialog::Accepted);
    EXPECT_EQ(ButtonsEnabled(), QList<bool>({false, false, false}));
    EXPECT_TRUE(login->StatusLogin->text().isEmpty());
}

TEST_F(FTPLoginTest, EachRefusalIsExplainedAndTheDialogStaysForAnotherAttempt)
{
    struct Row {
        std::int16_t refusal;
        bool eventReachesTheWindow;  // false: the component refuses without telling why
        std::int16_t codeBefore;
        const char* message;
    };
    // When the window's error handler receives the event, its code selects the message.
    // NotConnected, InvalidArgument and a refusal without any event all get the general message.
    // In the last row the code left from before the attempt, ConnectionRefused, picks the message
    // even though the component refused the login.
    const Row rows[] = {
        {FtpError::HostNotResolved, true, 0, "Ha especificado incorrectamente el nombre del servidor FTP"},
        {FtpError::ConnectionRefused, true, 0, "El servidor no acepta la conexión. Reintentelo más tarde"},
        {FtpError::TimedOut, true, 0, "Tiempo de espera excedido. No puede establecerse conexión"},
        {FtpError::LoginRefused, true, 0, "No puede conectarse, verifique su Nombre de Usuario y su Contraseña"},
        {FtpError::NotConnected, true, 0, "No ha podido establecerse conexión con el servidor"},
        {FtpError::InvalidArgument, true, 0, "No ha podido establecerse conexión con el servidor"},
        {FtpError::LoginRefused, false, 0, "No ha podido establecerse conexión con el servidor"},
        // The code is not cleared before the attempt, so an old one decides.
        {FtpError::LoginRefused, false, FtpError::ConnectionRefused,
         "El servidor no acepta la conexión. Reintentelo más tarde"},
    };
    Show();
    // The window's handler is kept so that each row can restore it or remove it.
    const auto windowHandler = ftp->OnFtpError;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.refusal);
        Fill("servidor", "usuario", " clave ", "21", "/pub");
        ftp->connectRefusal = row.refusal;
        ftp->OnFtpError = row.eventReachesTheWindow ? windowHandler : nullptr;
        // Calling the handler directly sets the main window's last error code to the row's earlier
        // value before the click.
        windowHandler(row.codeBefore, {}, {});
        recorder.log.clear();
        login->OK->click();
        EXPECT_EQ(recorder.log,
                  QStringList({"hourglass", "yield", "pointer", kError + QString::fromUtf8(row.message)}));
        // Once a refusal has been explained, the stored code is back at 0, ready for the next
        // attempt.
        EXPECT_EQ(main->LastFtpError(), 0);
        EXPECT_EQ(ButtonsEnabled(), QList<bool>({true, true, true}));
        EXPECT_TRUE(login->isVisible());
        EXPECT_TRUE(login->StatusLogin->text().isEmpty());
        EXPECT_EQ(programDir.read(kSettings), kSavedFile) << "the typed values are already in the file";
        // The file is removed so that the next row's check shows that its own save happened.
        fs::remove(programDir.path() / kSettings);
    }
}

TEST_F(FTPLoginTest, AFailedCallLeavesHelpOffAndTheCodeAsItIsUntilAnAttemptIsExplained)
{
    Show();
    Fill("servidor", "usuario", "clave", "21");
    ftp->callFails["Connect"] = true;
    ftp->errors["Connect"] = FtpError::Busy;
    login->OK->click();
    // A call that fails without a refusal shows no message, keeps the Busy code and leaves help
    // disabled.
    EXPECT_EQ(recorder.log, QStringList({"hourglass", "yield", "pointer"})) << "no message";
    EXPECT_EQ(main->LastFtpError(), FtpError::Busy);
    EXPECT_EQ(ButtonsEnabled(), QList<bool>({true, true, false}));
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(login->StatusLogin->text().isEmpty());

    ftp->callFails.clear();
    ftp->errors.clear();
    ftp->connectRefusal = FtpError::LoginRefused;
    login->OK->click();
    // A refusal that is explained afterwards restores all three buttons.
    EXPECT_EQ(recorder.Messages(QStringLiteral("critical")).size(), 1);
    EXPECT_EQ(ButtonsEnabled(), QList<bool>({true, true, true}));
}

TEST_F(FTPLoginTest, AFailedSaveIsToldAndTheAttemptGoesOnWithTheOldFileKept)
{
    programDir.write(kSettings, kSavedFile);
    Show();
    // Windows-1252 has no byte for these characters.
    Fill("servidor", "usuario", "clave\u65E5\u672C", "21");
    login->OK->click();
    // The save message comes before the connection attempt, and the attempt is still made with the
    // typed password.
    EXPECT_EQ(recorder.log,
              QStringList({kError + QStringLiteral("Se ha producido un error inesperado al guardar inicialización"),
                           "hourglass", "yield", "pointer"}));
    EXPECT_EQ(Calls(), QStringList{QStringLiteral("Connect|servidor|usuario|clave\u65E5\u672C|21")});
    // The failed save leaves the earlier file byte for byte.
    EXPECT_EQ(programDir.read(kSettings), kSavedFile);
    EXPECT_FALSE(login->isVisible()) << "connected";
}

// Sets an environment variable for the current scope.
class ScopedVariable {
public:
    // The earlier value is copied out before setenv, because the pointer getenv returns can be
    // invalidated when the variable changes.
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* before = std::getenv(name))
            before_ = before;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts the earlier value back, or removes the variable when none existed. Copying is deleted
    // so this runs only once.
    ~ScopedVariable()
    {
        if (before_)
            ::setenv(name_, before_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> before_;
};

// An installed copy whose $XDG_CONFIG_HOME is shared (1777): an ftpquindo/ folder that another
// user made, or that others can write, gets neither read nor written, and the messages say where
// and why.
TEST_F(FTPLoginTest, ASettingsFolderOthersControlIsNeitherReadNorWritten)
{
    struct Row {
        const char* name;
        mode_t mode;
        bool ofAnotherUser;
        QString why;
    };
    const Row rows[] = {
        {"another user's 0777", 0777, true, QStringLiteral("pertenece a otro usuario")},
        {"own 0777", 0777, false, QStringLiteral("otros usuarios pueden escribir en ella")},
    };
    // The marker file makes the program act as an installed copy, which keeps its settings under
    // the config folder and works in HOME.
    programDir.write(kInstalledMarkerName, "");
    TempDir home("quindo-home");
    const ScopedVariable homeVariable("HOME", home.path().string());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Handing the folder to another owner needs root, so this row runs only as root.
        if (row.ofAnotherUser && ::geteuid() != 0)
            continue;
        TempDir shared("quindo-shared");
        // The config root is world-writable with the sticky bit, as a shared folder would be.
        ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
        const ScopedVariable config("XDG_CONFIG_HOME", shared.path().string());
        const fs::path folder = shared.path() / "ftpquindo";
        fs::create_directory(folder);
        // The mode is set after the folder is created, so the umask cannot narrow it.
        ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0);
        if (row.ofAnotherUser) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        shared.write("ftpquindo/FtpQuindo.ini", kSavedFile);

        MakeLogin();
        recorder.log.clear();
        fs::current_path("/");
        login->show();
        login->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(login.get()));
        // Polls for up to five seconds for the reading message.
        for (int i = 0; i < 500 && recorder.log.isEmpty(); ++i)
            QTest::qWait(10);
        const QString where = QString::fromStdString(folder.string());
        EXPECT_EQ(recorder.log,
                  QStringList{kError
                              + QStringLiteral("Se ha producido un error inesperado al abrira "
                                               "inicialización\n\nNo se ha leído nada de la "
                                               "carpeta %1: %2.")
                                    .arg(where, row.why)});
        EXPECT_EQ(login->Host->text(), QString()) << "the planted settings are not taken";
        EXPECT_EQ(fs::current_path(), fs::canonical(home.path())) << "an installed copy works in the home folder";

        recorder.log.clear();
        Fill("servidor", "usuario", "clave", "21");
        login->OK->click();
        EXPECT_EQ(recorder.Messages(QStringLiteral("critical")),
                  QStringList{QStringLiteral("critical|FTP Quindo - ERROR|Se ha producido un error inesperado al "
                                             "guardar inicialización\n\nNo se ha guardado nada en la carpeta %1: %2.")
                                  .arg(where, row.why)});
        EXPECT_EQ(shared.read("ftpquindo/FtpQuindo.ini"), kSavedFile);
        // Only the planted file exists, so the refused save left no other file behind.
        EXPECT_EQ(namesIn(folder), std::set<std::string>{kSettings});
        EXPECT_EQ(Calls(), QStringList{QStringLiteral("Connect|servidor|usuario|clave|21")}) << "the attempt goes on";
    }
}

TEST_F(FTPLoginTest, AnonymousFillsAndClearsTheUserAndPassword)
{
    Show();
    Fill("servidor", "usuario", "clave", "21");
    login->Anonymous->click();
    EXPECT_EQ(login->UserName->text(), QStringLiteral("anonymous"));
    const QString placeholder = login->Password->text();
    // The placeholder password is 19 characters long with one "@" that is neither first nor last;
    // its other characters are not checked.
    EXPECT_EQ(placeholder.size(), 19);
    EXPECT_EQ(placeholder.count(QLatin1Char('@')), 1);
    EXPECT_FALSE(placeholder.startsWith(QLatin1Char('@')) || placeholder.endsWith(QLatin1Char('@')));
    login->Anonymous->click();
    EXPECT_TRUE(login->UserName->text().isEmpty());
    EXPECT_TRUE(login->Password->text().isEmpty());
}

TEST_F(FTPLoginTest, CancelEscapeAndACloseRequestEndTheProgram)
{
    struct Row {
        const char* name;
        std::function<void(FTPLogin&)> act;
    };
    const auto escape = [](FTPLogin&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); };
    const auto cancel = [](FTPLogin& dialog) { QTest::mouseClick(dialog.Cancel, Qt::LeftButton); };
    const auto close = [](FTPLogin& dialog) { dialog.close(); };
    const Row rows[] = {{"Esc", escape}, {"Cancelar", cancel}, {"close", close}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeLogin();
        Show();
        // The flag is reset so that each row's exit is counted apart from the previous one.
        recorder.ended = false;
        row.act(*login);
        EXPECT_EQ(recorder.Count(QStringLiteral("end")), 1);
        EXPECT_TRUE(ftp->calls.empty());
        EXPECT_TRUE(recorder.Messages(QStringLiteral("question")).isEmpty()) << "no question is asked";
    }
}

// A server that never answers the connection: the user leaves through any of
// the three ways while Connect() still waits, and the program ends without a word.
TEST_F(FTPLoginTest, CancelEscapeAndACloseRequestAbandonAHangingConnectionAndEndTheProgram)
{
    struct Row {
        const char* name;
        std::function<void(FTPLogin&)> act;
    };
    const auto escape = [](FTPLogin& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); };
    const auto cancel = [](FTPLogin& dialog) { QTest::mouseClick(dialog.Cancel, Qt::LeftButton); };
    const auto close = [](FTPLogin& dialog) { dialog.close(); };
    const Row rows[] = {{"Esc", escape}, {"Cancelar", cancel}, {"close", close}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeLogin();
        Show();
        recorder.ended = false;
        Fill("servidor", "usuario", "clave", "21");
        ftp->connectHangs = true;
        // It starts true so that, if the queued action never runs, the check below fails.
        bool endedWhileConnecting = true;
        // Runs inside the nested wait of the hanging Connect().
        ftp->during["Connect"] = [&] {
            // Queued with a zero delay, so the action runs in the event loop that the hanging
            // Connect waits in, and not before the call.
            QTimer::singleShot(0, login.get(), [&] {
                row.act(*login);
                endedWhileConnecting = recorder.ended;
            });
        };
        login->OK->click();

        // The fake records whether Disconnect ended its wait, as opposed to its own time limit.
        EXPECT_TRUE(ftp->connectAbandoned) << "Disconnect() ended the attempt, not the fake's limit";
        EXPECT_EQ(Calls(),
                  QStringList({QStringLiteral("Connect|servidor|usuario|clave|21"), QStringLiteral("Disconnect")}));
        EXPECT_FALSE(endedWhileConnecting) << "the program ends only once Connect() has returned";
        EXPECT_EQ(recorder.Count(QStringLiteral("end")), 1);
        EXPECT_TRUE(recorder.Messages(QStringLiteral("critical")).isEmpty()) << "no refusal is explained";
        EXPECT_TRUE(recorder.Messages(QStringLiteral("question")).isEmpty()) << "no question is asked";
        EXPECT_FALSE(ftp->IsConnected());
        EXPECT_EQ(main->LastFtpError(), 0);
    }
}

TEST_F(FTPLoginTest, EnterInATextBoxPressesNoButton)
{
    Show();
    Fill("servidor", "usuario", "clave", "21");
    // Both Return and keypad Enter are tried in every text box; since no button is the default,
    // neither leads to a call or a message.
    for (QLineEdit* focus : {login->Host, login->UserName, login->Password, login->DirRemoto, login->Port}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter);
    }
    EXPECT_TRUE(Calls().isEmpty());
    EXPECT_TRUE(recorder.log.isEmpty()) << recorder.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(login->isVisible());
}

// As Space does, and as the platform's buttons do, though none is the default.
TEST_F(FTPLoginTest, ReturnOnAFocusedButtonPressesIt)
{
    struct Row {
        QPushButton* FTPLogin::*button;
        QString seen;  // what the press leaves among the calls and the platform's log
    };
    const Row rows[] = {
        {&FTPLogin::OK, QStringLiteral("Connect|servidor|usuario|clave|21")},
        {&FTPLogin::Cancel, QStringLiteral("end")},
        {&FTPLogin::btnAyuda, QStringLiteral("start|xdg-open|")},
    };
    for (const Row& row : rows) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            MakeLogin();
            Show();
            Fill("servidor", "usuario", "clave", "21");
            // A pointer to member, so each row picks its button from the fresh dialog built for
            // that row.
            QPushButton* button = (*login).*row.button;
            SCOPED_TRACE(button->text().toStdString() + (key == Qt::Key_Return ? " Return" : " Enter"));
            button->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), button);
            // Keypad Enter is sent with the keypad modifier, as the keypad produces it.
            QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // A press shows up either as a component call or as a recorder line, so both are
            // searched, and exactly one matching line is expected.
            const QStringList seen = Calls() + recorder.log;
            EXPECT_EQ(
                std::count_if(seen.begin(), seen.end(), [&](const QString& line) { return line.startsWith(row.seen); }),
                1)
                << seen.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(FTPLoginTest, HelpButtonOpensTheHelpFile)
{
    Show();
    QTest::mouseClick(login->btnAyuda, Qt::LeftButton);
    // Help opens FtpQuindo.html from the application's directory with xdg-open.
    EXPECT_EQ(recorder.log,
              QStringList{QStringLiteral("start|xdg-open|") + QCoreApplication::applicationDirPath()
                          + QStringLiteral("/FtpQuindo.html")});
}

}  // namespace
}  // namespace quindo::testing
