// What a screen reader finds in the three windows: every control with its
// role and a name a person understands, the pictures as buttons whose press
// action works, the status line and the gauge announcing their changes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/Main.h"
#include "connection/FTPLogin.h"
#include "panes/DirectoryNameDialog.h"
#include "panes/PaneList.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "ui/ClickLabel.h"
#include "ui/ProgressGauge.h"
#include "ui/RectShape.h"

namespace quindo::testing {
namespace {

// One row of a role-and-name table: the widget, the role its accessible interface must report, and
// its exact accessible name.
struct Expected {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
};

QString RoleName(QAccessible::Role role)
{
    // Roles are compared as hex strings so that a mismatch prints readable numbers; a role worth
    // 43, for example, prints as "2b".
    return QString::number(static_cast<int>(role), 16);
}

// A name a person can understand: not empty, and more than punctuation.
bool Meaningful(const QString& name)
{
    // Returns true at the first letter or digit. An empty name or one such as "..." or ">>" has
    // none and fails.
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

void ExpectRolesAndNames(const std::vector<Expected>& table)
{
    for (const Expected& row : table) {
        // The ASSERTs stop the whole table at the first row whose widget or interface is missing,
        // because the checks after them would dereference it.
        ASSERT_NE(row.widget, nullptr);
        // Names the failing row by its object name and expected name, since many rows share a
        // role.
        SCOPED_TRACE(row.widget->objectName().toStdString() + " " + row.name.toStdString());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row.widget);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(RoleName(iface->role()), RoleName(row.role));
        EXPECT_EQ(iface->text(QAccessible::Name), row.name);
    }
}

// Every interface a screen reader can reach under `root` and would stop at:
// not the invisible decorations, not a separator line, not the entries of a list.
void ExpectEveryReachableNameMeaningful(QAccessibleInterface* root, int& seen)
{
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        // Null children, invisible decorations and separators are neither checked nor counted.
        if (!child || child->state().invisible || child->role() == QAccessible::Separator)
            continue;
        const QWidget* widget = qobject_cast<const QWidget*>(child->object());
        const QString where = widget ? widget->objectName() : QStringLiteral("?");
        EXPECT_TRUE(Meaningful(child->text(QAccessible::Name)))
            << where.toStdString() << " role " << RoleName(child->role()).toStdString() << " named \""
            << child->text(QAccessible::Name).toStdString() << '"';
        // Every interface stopped at is counted, even one that failed, so the caller's expected
        // total catches a control added or lost.
        ++seen;
        // Lists and combo boxes are counted themselves, but their entries are not visited.
        if (child->role() != QAccessible::List && child->role() != QAccessible::ComboBox)
            ExpectEveryReachableNameMeaningful(child, seen);
    }
}

// Lets the window's queued events run until `done` says so (a bounded number of rounds).
void RunQueuedEvents(const std::function<bool()>& done)
{
    // `done` is checked before each round, so nothing runs if it already holds. Otherwise it runs
    // up to 50 rounds, each handling pending events for at most 10 ms.
    for (int i = 0; i < 50 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class AccessibilityTest : public MainWindowFixture { };

TEST_F(AccessibilityTest, EveryControlOfTheMainWindowHasItsRoleAndName)
{
    Main& m = *main;
    using R = QAccessible::Role;
    // The suffixes tell the two panes' identically labelled controls apart, for example "Archivos
    // de Tu Ordenador" against "Archivos del Servidor de FTP".
    const QString local = QStringLiteral(" de Tu Ordenador");
    const QString remote = QStringLiteral(" del Servidor de FTP");
    const QString inLocal = QStringLiteral(" en Tu Ordenador");
    const QString inRemote = QStringLiteral(" en el Servidor de FTP");
    ExpectRolesAndNames({
        {&m, R::Window, QStringLiteral("FTP Quindo - Iniciando Conexión")},
        {m.Image1, R::Graphic, QStringLiteral("FTP Quindo, versión")},
        {m.lblVersion, R::StaticText, QStringLiteral("1.0.2")},
        {m.Pct, R::StaticText, QStringLiteral("0%")},
        {m.Gauge, R::ProgressBar, QStringLiteral("Progreso de la transferencia")},
        {m.Drop, R::Graphic, QStringLiteral("Mano soltando una página")},
        {m.Drag, R::Graphic, QStringLiteral("Mano con una página")},
        {m.BinaryMode, R::RadioButton, QStringLiteral("Transferencia Binaria")},
        {m.ASCIIMode, R::RadioButton, QStringLiteral("Transferencia en texto")},
        {m.Minus, R::CheckBox, QStringLiteral("Nombres en minúsculas")},
        {m.Image5, R::Button, QStringLiteral("Conectar")},
        {m.Label7, R::Button, QStringLiteral("Conexión")},
        {m.Image4, R::Button, QStringLiteral("Ayuda")},
        {m.Label9, R::Button, QStringLiteral("Ayuda")},
        {m.Image2, R::Button, QStringLiteral("Información")},
        {m.Label5, R::Button, QStringLiteral("Info")},
        {m.Image3, R::Button, QStringLiteral("Salir")},
        {m.Label6, R::Button, QStringLiteral("Salir")},
        {m.Local, R::Grouping, QStringLiteral("Tu Ordenador")},
        {m.Drive1, R::ComboBox, QStringLiteral("Unidad")},
        {m.Label1, R::StaticText, QStringLiteral("Directorios/Carpetas")},
        {m.lblAnterior[1], R::StaticText, QStringLiteral("Directorio Anterior >>")},
        {m.LoAnterior, R::Button, QStringLiteral("Directorio anterior") + inLocal},
        {m.LocalDirectories, R::List, QStringLiteral("Directorios/Carpetas") + local},
        {m.LocalRD, R::Button, QStringLiteral("Borrar directorio") + inLocal},
        {m.LocalMD, R::Button, QStringLiteral("Crear directorio") + inLocal},
        {m.LocalCD, R::Button, QStringLiteral("CD, cambiar de directorio") + inLocal},
        {m.Label2, R::StaticText, QStringLiteral("Archivos")},
        {m.LocalFiles, R::List, QStringLiteral("Archivos") + local},
        {m.BorrarLocal, R::Button, QStringLiteral("Borrar los archivos seleccionados de Tu Ordenador")},
        {m.Remote, R::Grouping, QStringLiteral("Servidor de FTP")},
        {m.Label3, R::StaticText, QStringLiteral("Directorios/Carpetas")},
        {m.lblAnterior[0], R::StaticText, QStringLiteral("Directorio Anterior >>")},
        {m.ReAnterior, R::Button, QStringLiteral("Directorio anterior") + inRemote},
        {m.RemoteDirectories, R::List, QStringLiteral("Directorios/Carpetas") + remote},
        {m.RemoteRD, R::Button, QStringLiteral("Borrar directorio") + inRemote},
        {m.RemoteMD, R::Button, QStringLiteral("Crear directorio") + inRemote},
        {m.RemoteCD, R::Button, QStringLiteral("CD, cambiar de directorio") + inRemote},
        {m.Label4, R::StaticText, QStringLiteral("Archivos")},
        {m.RemoteFiles, R::List, QStringLiteral("Archivos") + remote},
        {m.BorrarRemoto, R::Button, QStringLiteral("Borrar los archivos seleccionados del Servidor de FTP")},
        {m.Remote->findChild<ClickLabel*>(QStringLiteral("EncryptionBadge")), R::Graphic,
         QStringLiteral("Conexión cifrada (TLS)")},
        {m.HaciaLocal, R::Button, QStringLiteral("Descargar los archivos seleccionados")},
        {m.HaciaRemoto, R::Button, QStringLiteral("Enviar los archivos seleccionados")},
        {m.CancelBtn, R::Button, QStringLiteral("Cancelar la transferencia")},
        {m.LocalPWD, R::StaticText, QStringLiteral("Directorio") + local},
        {m.RemotePWD, R::StaticText, QStringLiteral("Directorio") + remote},
        {m.EstadoFTP, R::StatusBar, QStringLiteral("Estado")},
    });
    // The gauge is a RectShape too, but it reports progress, so it is the one shape left visible
    // to assistive tools.
    for (QWidget* decoration : m.findChildren<RectShape*>()) {
        if (decoration == m.Gauge)
            continue;
        SCOPED_TRACE(decoration->objectName().toStdString());
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(decoration)->state().invisible);
    }
}

TEST_F(AccessibilityTest, EveryControlAScreenReaderReachesHasAMeaningfulName)
{
    // During a transfer, connected, with entries in every list: the most there is to reach.
    ShowWindow();
    // Title, directories, list entries and a running transfer are all set up so that every control
    // that can appear is shown while the tree is walked.
    main->setWindowTitle(QStringLiteral("FTP Quindo - Conectado a: localhost"));
    main->LocalPWD->setText(QStringLiteral("/home/usuario"));
    main->RemotePWD->setText(QStringLiteral("/"));
    for (PaneList* list : {main->LocalDirectories, main->LocalFiles, main->RemoteDirectories, main->RemoteFiles})
        list->AddItem("entrada");
    // A progress report is what shows the cancel button, which the next line requires before
    // counting.
    ftp->OnFtpProgress(10, 100, 10);
    ASSERT_TRUE(main->CancelBtn->isVisible());

    int seen = 0;
    ExpectEveryReachableNameMeaningful(QAccessible::queryAccessibleInterface(main.get()), seen);
    // The 44 counts each interface stopped at, including the frames, lists and combo boxes, but
    // not their entries.
    EXPECT_EQ(seen, 44) << "every shown control of the window, the pane frames included";

    FTPLogin login(*main, main.get());
    login.ProgramDirectory = QStringLiteral("/nonexistent");
    login.show();
    seen = 0;
    // The login dialog walked on its own yields 15 stopping points.
    ExpectEveryReachableNameMeaningful(QAccessible::queryAccessibleInterface(&login), seen);
    EXPECT_EQ(seen, 15);

    CDirectorio ask(main.get());
    ask.show();
    seen = 0;
    ExpectEveryReachableNameMeaningful(QAccessible::queryAccessibleInterface(&ask), seen);
    // The change-directory dialog yields 4: its label, field and two buttons.
    EXPECT_EQ(seen, 4);
}

TEST_F(AccessibilityTest, LoginFieldsAreNamedByTheirLabelsAndItsButtonsByWhatTheyDo)
{
    FTPLogin login(*main, main.get());
    using R = QAccessible::Role;
    ExpectRolesAndNames({
        {&login, R::Dialog, QStringLiteral("FTP Quindo 1.0.2 - Conexión")},
        {login.Label2, R::StaticText, QStringLiteral("Servidor FTP (Host o DNS)")},
        {login.Host, R::EditableText, QStringLiteral("Servidor FTP (Host o DNS)")},
        {login.Label3, R::StaticText, QStringLiteral("Nombre Usuario (LOGIN)")},
        {login.UserName, R::EditableText, QStringLiteral("Nombre Usuario (LOGIN)")},
        {login.Label4, R::StaticText, QStringLiteral("Password:")},
        {login.Password, R::EditableText, QStringLiteral("Password:")},
        {login.Label6, R::StaticText, QStringLiteral("Directorio Remoto Inicial:")},
        {login.DirRemoto, R::EditableText, QStringLiteral("Directorio Remoto Inicial:")},
        {login.Anonymous, R::CheckBox, QStringLiteral("Anónimo")},
        {login.Label1, R::StaticText, QStringLiteral("Puerto de conexión remota:")},
        {login.Port, R::EditableText, QStringLiteral("Puerto de conexión remota:")},
        {login.OK, R::Button, QStringLiteral("Aceptar")},
        {login.Cancel, R::Button, QStringLiteral("Cancelar")},
        {login.btnAyuda, R::Button, QStringLiteral("Ayuda")},
        {login.Frame1, R::Separator, QString()},
        {login.StatusLogin, R::StatusBar, QStringLiteral("Estado de la conexión")},
    });
    login.StatusLogin->setText(QStringLiteral("Iniciando Conexión con el Servidor FTP..."));
    // Once text is set, the status bar's name becomes its label, a colon, then the text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(login.StatusLogin)->text(QAccessible::Name),
              QStringLiteral("Estado de la conexión: Iniciando Conexión con el Servidor FTP..."));
    // The accessible name "Aceptar" has no '&', yet the button text keeps its access-key marker.
    EXPECT_TRUE(login.OK->text().contains(QLatin1Char('&'))) << "the access keys stay as written";
}

TEST_F(AccessibilityTest, DirectoryNameDialogsNameTheFieldByItsLabel)
{
    using R = QAccessible::Role;
    CDirectorio change(main.get());
    MDirectorio create(main.get());
    // Only the fields of the create dialog that differ from the change dialog, plus its shared
    // field, are listed.
    ExpectRolesAndNames({
        {&change, R::Dialog, QStringLiteral("Cambio de Directorio")},
        {change.Label1, R::StaticText, QStringLiteral("Directorio :")},
        {change.Directorio, R::EditableText, QStringLiteral("Directorio :")},
        {change.btnAceptar, R::Button, QStringLiteral("Cambiar a")},
        {change.btnCancelar, R::Button, QStringLiteral("Cancelar")},
        {&create, R::Dialog, QStringLiteral("Creación de Directorio")},
        {create.Directorio, R::EditableText, QStringLiteral("Directorio :")},
        {create.btnAceptar, R::Button, QStringLiteral("Crear")},
    });
}

TEST_F(AccessibilityTest, EveryPictureOffersAPressThatDoesWhatItsClickDoes)
{
    struct Row {
        // A pointer to member, so that each row can be resolved against the fresh window that
        // MakeWindow builds.
        ClickLabel* Main::*picture;
        // Each expected entry is matched only as the start of the first logged line.
        QString logged;  // what the press leaves in the platform's log
    };
    const QString exitQuestion =
        QStringLiteral("question|FTP Quindo - Fin de sesión|¿ Seguro que quieres salir del programa ?");
    const Row rows[] = {
        {&Main::Image5, QStringLiteral("modal|FTP Quindo 1.0.2 - Conexión")},
        {&Main::Label7, QStringLiteral("modal|FTP Quindo 1.0.2 - Conexión")},
        {&Main::Image4, QStringLiteral("start|xdg-open|")},
        {&Main::Label9, QStringLiteral("start|xdg-open|")},
        {&Main::Image2, QStringLiteral("modal|")},
        {&Main::Label5, QStringLiteral("modal|")},
        {&Main::Image3, exitQuestion},
        {&Main::Label6, exitQuestion},
        // Without a selection the arrows and the bins only beep, as their clicks do.
        {&Main::HaciaLocal, QStringLiteral("beep")},
        {&Main::HaciaRemoto, QStringLiteral("beep")},
        {&Main::BorrarLocal, QStringLiteral("beep")},
        {&Main::BorrarRemoto, QStringLiteral("beep")},
    };
    for (const Row& row : rows) {
        // A new window for each row keeps one press's modal or question from reaching the next
        // row.
        MakeWindow();
        ClickLabel* picture = (*main).*row.picture;
        SCOPED_TRACE(picture->objectName().toStdString());
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(picture)->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The log is cleared after the window is built, so only what the press causes is compared.
        recorder.log.clear();
        actions->doAction(QAccessibleActionInterface::pressAction());
        // The press may run its command later, from the event queue, so the test waits for the
        // first log line before judging.
        RunQueuedEvents([this] { return !recorder.log.isEmpty(); });
        ASSERT_FALSE(recorder.log.isEmpty());
        EXPECT_TRUE(recorder.log.first().startsWith(row.logged)) << recorder.log.join(QLatin1Char('\n')).toStdString();
    }
}

// An assistive tool waits for the answer to its press: a command that opens a
// modal window or runs a whole transfer must not hold that answer back.
TEST_F(AccessibilityTest, APictureAnswersItsPressBeforeItsCommandRuns)
{
    struct Row {
        const char* what;
        ClickLabel* Main::*picture;
        bool connected;
        // Selects what the command works on and hooks `ran` to where the command shows.
        std::function<void(Main&, const std::function<void()>& ran)> prepare;
    };
    const auto onModal = [this](Main&, const std::function<void()>& ran) {
        // The script runs when the next modal window opens, which marks the command as having run.
        recorder.modalScripts.push_back([ran](QDialog&) { ran(); });
    };
    const auto onQuestion = [this](Main&, const std::function<void()>& ran) {
        // This replaces any earlier message hook, and only a question counts as the command
        // running.
        recorder.onMessage = [ran](const QString& line) {
            if (line.startsWith(QStringLiteral("question")))
                ran();
        };
    };
    const Row rows[] = {
        {"Info", &Main::Image2, false, onModal},
        {"Salir", &Main::Image3, false, onQuestion},
        {"Conectar", &Main::Image5, false, onModal},
        {"Desconectar", &Main::Image5, true, onQuestion},
        {"BorrarLocal", &Main::BorrarLocal, true,
         [&](Main& m, const std::function<void()>& ran) {
             // a.txt exists in the temporary directory that the test makes current, so the local
             // list can select it.
             Select(*m.LocalFiles, {QStringLiteral("a.txt")});
             onQuestion(m, ran);
         }},
        {"BorrarRemoto", &Main::BorrarRemoto, true,
         [&](Main& m, const std::function<void()>& ran) {
             Select(*m.RemoteFiles, {QStringLiteral("b.txt")});
             onQuestion(m, ran);
         }},
        {"HaciaLocal", &Main::HaciaLocal, true,
         [this](Main& m, const std::function<void()>& ran) {
             Select(*m.RemoteFiles, {QStringLiteral("b.txt")});
             // The download marks itself as having run from inside the component's GetFile.
             ftp->during["GetFile"] = ran;
         }},
    };
    TempDir local("quindo-press");
    local.write("a.txt", "a");
    const CurrentDirectory inLocal(local.path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MakeWindow();
        // The same picture, Image5, connects or disconnects depending on this state, which the
        // rows "Conectar" and "Desconectar" rely on.
        ftp->connected = row.connected;
        // One listing line, so that after RefreshRemote the remote file list holds b.txt for the
        // rows to select.
        ftp->listing = {"-rw-r--r-- 1 ana ana 10 Jan 1 00:00 b.txt\r\n"};
        main->RefreshLocal();
        main->RefreshRemote();
        // Clears the previous row's hook before this row's prepare installs its own.
        recorder.onMessage = nullptr;
        bool answered = false;
        bool ran = false;
        bool ranFirst = false;
        row.prepare(*main, [&] {
            // ranFirst records a run that happened before doAction returned and set `answered`.
            ranFirst = ranFirst || !answered;
            ran = true;
        });
        QAccessibleActionInterface* actions =
            QAccessible::queryAccessibleInterface((*main).*row.picture)->actionInterface();
        actions->doAction(QAccessibleActionInterface::pressAction());
        answered = true;
        // doAction must return before the command runs; the command is expected to run only after
        // control comes back to the event loop.
        EXPECT_FALSE(ran) << "the command ran inside the press";
        RunQueuedEvents([&] { return ran; });
        EXPECT_TRUE(ran) << "the command ran once the press was answered";
        EXPECT_FALSE(ranFirst);
    }
    // The hook captures this test's locals, so it is cleared before they go out of scope.
    recorder.onMessage = nullptr;
}

TEST_F(AccessibilityTest, CancelPressesOnlyWhileATransferRuns)
{
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(main->CancelBtn)->actionInterface();
    // The fixture's record of component calls shows whether the cancel reached the FTP component.
    const auto cancelled = [this] { return Calls().contains(QStringLiteral("CancelStepOne")); };
    actions->doAction(QAccessibleActionInterface::pressAction());
    RunQueuedEvents(cancelled);
    // Before any transfer the button is hidden and disabled, so pressing it reaches nothing.
    EXPECT_FALSE(cancelled()) << "hidden and disabled: nothing to cancel";
    // Controls are locked as during a transfer; the progress report then shows the cancel button.
    main->SetControlsEnabled(false);
    ftp->OnFtpProgress(40, 100, 40);
    actions->doAction(QAccessibleActionInterface::pressAction());
    RunQueuedEvents(cancelled);
    EXPECT_TRUE(cancelled());
    EXPECT_TRUE(main->CancelBtn->isHidden());
    // After the cancel the button hides and the lists are enabled again, just as after a click.
    EXPECT_TRUE(main->RemoteFiles->isEnabled()) << "the lock is lifted as by a click";
}

TEST_F(AccessibilityTest, TheConnectionPictureSaysWhatItWouldDoNow)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(main->Image5);
    // Both the component's state and the title are changed each time, as a real connect or
    // disconnect leaves them.
    ftp->connected = true;
    main->setWindowTitle(QStringLiteral("FTP Quindo - Conectado a: localhost"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Desconectar"));
    ftp->connected = false;
    main->setWindowTitle(QStringLiteral("FTP Quindo - NO CONECTADO"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Conectar"));
}

// Offscreen there is no assistive technology to receive events: what is
// checked is what a screen reader reads when a status bar's or a progress
// bar's change makes it look.
TEST_F(AccessibilityTest, StatusLineAndGaugeReadTheirCurrentState)
{
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(main->EstadoFTP);
    const QString sending = QStringLiteral("Enviando fichero: a.txt hacia el servidor FTP. Esperar...");
    main->EstadoFTP->setText(sending);
    // With text, the status line's name is "Estado: " followed by the text; empty, it is just
    // "Estado".
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Estado: ") + sending);
    main->EstadoFTP->clear();
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Estado"));

    QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(main->Gauge);
    ASSERT_NE(gauge->valueInterface(), nullptr);
    for (const int percent : {0, 33, 100}) {
        // A progress of 33 out of 100 must read 33 as the value and "33%" as the text.
        ftp->OnFtpProgress(percent, 100, static_cast<std::int16_t>(percent));
        EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), percent);
        EXPECT_EQ(gauge->text(QAccessible::Value), QStringLiteral("%1%").arg(percent));
    }
    // The value range is checked once, after the updates, for 0 to 100.
    EXPECT_EQ(gauge->valueInterface()->minimumValue().toInt(), 0);
    EXPECT_EQ(gauge->valueInterface()->maximumValue().toInt(), 100);
}

}  // namespace
}  // namespace quindo::testing
