// A generic Qt plugin that drives the real program from inside its own process, so that
// tools/package_test.sh can log in with the unpacked package under the offscreen platform, where
// nothing else could click. Loaded with QT_QPA_GENERIC_PLUGINS=quindoautopilot:PORT, it
// - tells every message box on standard error ("autopilot: message: ...") and answers it with
//   "Sí" or "Aceptar";
// - tells what the login dialog holds when it first appears ("autopilot: login: ..."), then
//   types 127.0.0.1, demo, demo and PORT into it and presses "Aceptar";
// - once the main window says it is connected, tells its caption and the local directory
//   ("autopilot: connected: ...", "autopilot: local: ...") and ends the program.
// Loaded with quindoautopilot:help instead, it asks for help with the login dialog's "?" button,
// after telling the main window's X11 class as xprop reads it ("autopilot: class: ..."), and
// ends the program once the help's message box is answered.

#include <cstdio>
#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace {

void Tell(const QString& what, const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "autopilot: %s: %s\n", qPrintable(what), qPrintable(line));
    std::fflush(stderr);
}

class Autopilot : public QObject {
public:
    explicit Autopilot(const QString& parameter) : m_port(parameter), m_help(parameter == QLatin1String("help"))
    {
        connect(&m_timer, &QTimer::timeout, this, &Autopilot::Step);
        m_timer.start(100);
    }

private:
    void Step()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Tell(QStringLiteral("message"), box->text());
            m_answeredMessage = true;
            QAbstractButton* answer = box->button(QMessageBox::Yes);
            if (!answer)
                answer = box->button(QMessageBox::Ok);
            if (answer)
                Press(*answer);
            if (m_helpAsked)
                End();
            return;
        }
        QWidget* login = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && qstrcmp(window->metaObject()->className(), "quindo::FTPLogin") == 0)
                login = window;
        }
        if (login && m_help) {
            AskForHelp(*login);
            return;
        }
        if (login && !m_loggedIn) {
            // The dialog reads the settings file once it is active; a loaded machine can take
            // longer than a step to get there, and the file's message must come first. The
            // offscreen platform may leave no window active once that message is answered.
            m_dialogActivated = m_dialogActivated || login->isActiveWindow() || m_answeredMessage;
            if (m_dialogActivated && ++m_loginSteps >= 3)
                LogIn(*login);
            return;
        }
        QWidget* main = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QLatin1String("Main"))
                main = window;
        }
        const bool connected = main && !modal && main->windowTitle().contains(QLatin1String("Conectado"));
        // Both panes are listed once the hourglass has been gone for a while.
        m_idleSteps = connected && !QGuiApplication::overrideCursor() ? m_idleSteps + 1 : 0;
        if (m_idleSteps < 5)
            return;
        Tell(QStringLiteral("connected"), main->windowTitle());
        if (auto* local = main->findChild<QLabel*>(QStringLiteral("LocalPWD")))
            Tell(QStringLiteral("local"), local->text());
        m_timer.stop();
        QCoreApplication::exit(0);
    }

    // The class is told once the dialog has been up a few steps; then "?" is pressed, and the
    // program ends when the message box has been answered or, with none, some steps later.
    void AskForHelp(QWidget& dialog)
    {
        ++m_helpSteps;
        if (m_helpSteps == 3) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == QLatin1String("Main"))
                    TellClass(*window);
            }
            for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
                if (button->text() == QLatin1String("?")) {
                    m_helpAsked = true;
                    Press(*button);
                }
            }
        }
        if (m_helpSteps > 50)
            End();
    }

    void TellClass(QWidget& window)
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("WM_CLASS")});
        if (xprop.waitForFinished(10000))
            Tell(QStringLiteral("class"), QString::fromUtf8(xprop.readAllStandardOutput()).trimmed());
    }

    // At once, from inside the dialog's loop: the program has nothing left to do.
    void End()
    {
        std::fflush(nullptr);
        std::_Exit(0);
    }

    // Pressed from the event loop, not from this timer's slot: Qt holds back a timer whose slot
    // is still running, so the questions that the press leads to would never be answered.
    void Press(QAbstractButton& button) { QTimer::singleShot(0, &button, &QAbstractButton::click); }

    // The dialog's text boxes in the order it makes them: host, user, password, initial
    // directory, port.
    void LogIn(QWidget& dialog)
    {
        const QList<QLineEdit*> boxes = dialog.findChildren<QLineEdit*>();
        if (boxes.size() != 5)
            return;
        Tell(QStringLiteral("login"),
             QStringLiteral("host=%1 user=%2 port=%3").arg(boxes[0]->text(), boxes[1]->text(), boxes[4]->text()));
        boxes[0]->setText(QStringLiteral("127.0.0.1"));
        boxes[1]->setText(QStringLiteral("demo"));
        boxes[2]->setText(QStringLiteral("demo"));
        boxes[4]->setText(m_port);
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("&Aceptar")) {
                m_loggedIn = true;
                Press(*button);
                return;
            }
        }
    }

    QString m_port;
    bool m_help;
    QTimer m_timer;
    bool m_loggedIn = false;
    bool m_dialogActivated = false;
    bool m_answeredMessage = false;
    int m_loginSteps = 0;
    int m_idleSteps = 0;
    bool m_helpAsked = false;
    int m_helpSteps = 0;
};

class AutopilotPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "autopilot.json")
public:
    QObject* create(const QString& key, const QString& parameters) override
    {
        return key == QLatin1String("quindoautopilot") ? new Autopilot(parameters) : nullptr;
    }
};

}  // namespace

#include "Autopilot.moc"
