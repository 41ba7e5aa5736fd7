#include "connection/FTPLogin.h"

#include <array>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "connection/LoginSettings.h"
#include "connection/LoginTexts.h"
#include "connection/SecurityPrompts.h"
#include "connection/WindowHost.h"
#include "connection/api/FtpErrorCodes.h"
#include "core/TextRules.h"
#include "ui/Accessibility.h"
#include "ui/Centring.h"
#include "ui/Look.h"
#include "ui/Platform.h"
#include "ui/ReturnPress.h"
#include "ui/VersionText.h"

namespace quindo {

namespace {

// The inner area, in twips.
constexpr int kInnerWidth = 6420;
constexpr int kInnerHeight = 3465;

void Place(QWidget& control, int left, int top, int width, int height)
{
    control.setGeometry(Px(left), Px(top), Px(width), Px(height));
}

enum class LabelLook { Plain, PlainFit, BoldFit };

QLabel* MakeLabel(QWidget* parent, const QString& text, LabelLook look, int left, int top, int width, int height)
{
    auto* label = new QLabel(text, parent);
    SetTextColour(*label, kWhite);
    if (look == LabelLook::BoldFit)
        label->setFont(SansFont(8.25, true));
    Place(*label, left, top, width, height);
    // A fitted label takes the width of its text.
    if (look != LabelLook::Plain)
        label->resize(label->sizeHint().width(), label->height());
    return label;
}

QLineEdit* MakeTextBox(QWidget* parent, int left, int top, int width, int height)
{
    auto* box = new QLineEdit(parent);
    Place(*box, left, top, width, height);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    auto* button = new QPushButton(text, parent);
    // No button is the default, so Enter never acts on the dialog's behalf;
    // on a focused button it presses that one.
    button->setAutoDefault(false);
    button->setDefault(false);
    PressOnReturn(*button);
    Place(*button, left, top, width, height);
    return button;
}

QString RefusalMessage(std::int16_t code)
{
    switch (code) {
    case FtpError::HostNotResolved: return LoginTexts::kBadHost;
    case FtpError::ConnectionRefused: return LoginTexts::kRefused;
    case FtpError::TimedOut: return LoginTexts::kTimedOut;
    case FtpError::LoginRefused: return LoginTexts::kBadLogin;
    default: {
        const QString encryption = TlsRefusalMessage(code);
        return encryption.isEmpty() ? LoginTexts::kNoConnection : encryption;
    }
    }
}

std::string Utf8(const QLineEdit& box)
{
    return box.text().toStdString();
}

}  // namespace

FTPLogin::FTPLogin(WindowHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ProgramDirectory(QCoreApplication::applicationDirPath()), m_host(host)
{
    setWindowTitle(kAppTitle + QLatin1Char(' ') + VersionText() + LoginTexts::kCaptionSuffix);
    setFixedSize(Px(kInnerWidth), Px(kInnerHeight));
    PaintDarkRed(*this);
    BuildControls();

    CentreAtFirstShowing(*this, CentringRule::ByHalves);

    Host->installEventFilter(this);
    connect(Anonymous, &QCheckBox::toggled, this, &FTPLogin::SetAnonymous);
    connect(OK, &QPushButton::clicked, this, &FTPLogin::ConnectToServer);
    connect(Cancel, &QPushButton::clicked, this, &FTPLogin::OnCancelClick);
    connect(btnAyuda, &QPushButton::clicked, this, [this] { m_host.LlamaAyuda(); });
}

void FTPLogin::BuildControls()
{
    Label2 = MakeLabel(this, QStringLiteral("Servidor FTP (Host o DNS)"), LabelLook::BoldFit, 120, 240, 2310, 195);
    Host = MakeTextBox(this, 2640, 240, 3615, 285);
    Label3 = MakeLabel(this, QStringLiteral("Nombre Usuario (LOGIN)"), LabelLook::BoldFit, 120, 600, 2115, 195);
    UserName = MakeTextBox(this, 2640, 600, 3615, 285);
    Label4 = MakeLabel(this, QStringLiteral("Password:"), LabelLook::BoldFit, 120, 960, 885, 195);
    Password = MakeTextBox(this, 2640, 960, 3615, 285);
    Password->setEchoMode(QLineEdit::Password);
    Password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    Label6 = MakeLabel(this, QStringLiteral("Directorio Remoto Inicial:"), LabelLook::PlainFit, 120, 1440, 1770, 195);
    DirRemoto = MakeTextBox(this, 2640, 1440, 3615, 285);

    Anonymous = new QCheckBox(QStringLiteral("&Anónimo"), this);
    Anonymous->setLayoutDirection(Qt::RightToLeft);  // the caption stands left of the box
    SetTextColour(*Anonymous, kWhite);
    Place(*Anonymous, 120, 1800, 1695, 255);
    Label1 = MakeLabel(this, QStringLiteral("Puerto de conexión remota:"), LabelLook::Plain, 2640, 1800, 2295, 255);
    Port = MakeTextBox(this, 5280, 1800, 975, 285);
    Port->setText(QStringLiteral("21"));

    OK = MakeButton(this, QStringLiteral("&Aceptar"), 2640, 2280, 1455, 375);
    Cancel = MakeButton(this, QStringLiteral("&Cancelar"), 4200, 2280, 1455, 375);
    btnAyuda = MakeButton(this, QStringLiteral("?"), 5760, 2280, 495, 375);

    Frame1 = new QFrame(this);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Place(*Frame1, 120, 2640, 6255, 135);

    StatusLogin = new QLabel(this);
    StatusLogin->setAlignment(Qt::AlignCenter);
    StatusLogin->setAutoFillBackground(true);
    QPalette standard = StatusLogin->palette();
    standard.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    standard.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    StatusLogin->setPalette(standard);
    Place(*StatusLogin, 0, 3240, 6495, 255);

    // Screen readers name each field by its label; the labels carry no access key.
    Label2->setBuddy(Host);
    Label3->setBuddy(UserName);
    Label4->setBuddy(Password);
    Label6->setBuddy(DirRemoto);
    Label1->setBuddy(Port);
    btnAyuda->setAccessibleName(LoginTexts::kHelpName);
    SetAccessibleRole(*Frame1, QAccessible::Separator);
    SetSpokenCaption(*StatusLogin, LoginTexts::kStatusName, LabelKind::StatusLine);

    const std::array<QWidget*, 9> focusOrder{Host, UserName, Password, DirRemoto, Anonymous,
                                             Port, OK,       Cancel,   btnAyuda};
    for (std::size_t i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
    Host->setFocus();
}

void FTPLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each display offers the values last confirmed; a restore by the window system is no new display.
    if (!event->spontaneous())
        m_readPending = true;
}

void FTPLogin::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Read once the dialog is on screen and active, so that the message of a
    // missing file (the first start) stands over the dialog, not alone over the
    // main window. Some platforms activate a window before they expose it: the
    // reading waits for the window events already queued.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_readPending) {
        m_readPending = false;
        QTimer::singleShot(0, this, &FTPLogin::ReadSettings);
    }
}

bool FTPLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Host && event->type() == QEvent::FocusOut)
        SplitHost();
    return QDialog::eventFilter(watched, event);
}

void FTPLogin::SplitHost()
{
    // "servidor/pub/docs" typed into the host field means host "servidor"
    // and initial directory "/pub/docs"; the first "/" or "\" splits.
    // The bytes of "/" and "\" never occur inside another UTF-8 character.
    const std::string host = Trim(Utf8(*Host));
    const std::size_t separator = host.find_first_of("/\\");
    if (separator != std::string::npos) {
        DirRemoto->setText(QString::fromStdString(host.substr(separator)));
        Host->setText(QString::fromStdString(host.substr(0, separator)));
    } else if (host != Utf8(*Host)) {
        Host->setText(QString::fromStdString(host));
    }
}

void FTPLogin::SetAnonymous(bool anonymous)
{
    UserName->setText(anonymous ? LoginTexts::kAnonymousUser : QString());
    Password->setText(anonymous ? LoginTexts::kAnonymousPassword : QString());
}

bool FTPLogin::VerificaCamps()
{
    struct Check {
        QLineEdit* field;
        bool fails;
        const QString& message;
    };
    const std::array<Check, 4> checks{{
        {Host, Trim(Utf8(*Host)).empty(), LoginTexts::kNoHost},
        {UserName, Trim(Utf8(*UserName)).empty(), LoginTexts::kNoUser},
        {Password, Trim(Utf8(*Password)).empty(), LoginTexts::kNoPassword},
        {Port, NumericValue(Utf8(*Port)) == 0, LoginTexts::kNoPort},
    }};
    for (const Check& check : checks) {
        if (check.fails) {
            platform().ShowMessage(MessageIcon::Critical, check.message, kErrorTitle);
            check.field->setFocus();
            return false;
        }
    }
    return true;
}

void FTPLogin::ConnectToServer()
{
    if (!VerificaCamps())
        return;
    // Saved before the attempt, so that a refused attempt still leaves the values for next time.
    SaveSettings();
    SetButtonsEnabled(false);
    // "Cancelar" (and with it Esc and the close box) stays usable to abandon the attempt.
    Cancel->setEnabled(true);

    FtpComponent& ftp = m_host.FTP();
    // As typed: a password may begin or end with a space.
    ftp.ServerHost = Utf8(*Host);
    ftp.LoginUser = Utf8(*UserName);
    ftp.LoginPassword = Utf8(*Password);
    ftp.ServerPort = NumericValue(Utf8(*Port));

    m_connecting = true;
    platform().SetHourglass();
    StatusLogin->setText(LoginTexts::kConnecting);
    platform().YieldEvents();
    // The previous code is kept on purpose: a refusal always raises a new one.
    const bool raised = !m_abandoned && !ftp.Connect();
    m_connecting = false;
    platform().SetDefaultPointer();
    Cancel->setEnabled(false);

    if (m_abandoned) {
        // Whatever the abandoned attempt raised is no news to the user who left it.
        m_host.ClearLastFtpError();
        StatusLogin->clear();
        platform().EndProgram();
        return;
    }
    if (raised) {
        // The component was busy or failed outright; help stays off until an attempt is explained.
        OK->setEnabled(true);
        Cancel->setEnabled(true);
    } else if (ftp.IsConnected()) {
        accept();
    } else {
        platform().ShowMessage(MessageIcon::Critical, RefusalMessage(m_host.LastFtpError()), kErrorTitle);
        m_host.ClearLastFtpError();
        SetButtonsEnabled(true);
    }
    StatusLogin->clear();
}

void FTPLogin::SetButtonsEnabled(bool enabled)
{
    for (QPushButton* button : {OK, Cancel, btnAyuda})
        button->setEnabled(enabled);
}

void FTPLogin::reject()
{
    Cancel->click();
}

void FTPLogin::OnCancelClick()
{
    if (!m_connecting) {
        platform().EndProgram();
        return;
    }
    // Disconnect() from inside the running Connect() makes it return at once with
    // the session closed; the program ends once it has.
    if (m_abandoned)
        return;
    m_abandoned = true;
    m_host.FTP().Disconnect();
}

LoginFields FTPLogin::Fields() const
{
    return {Utf8(*Host), Utf8(*UserName), Utf8(*Password), Utf8(*Port), Utf8(*DirRemoto)};
}

void FTPLogin::ShowFields(const LoginFields& fields)
{
    Host->setText(QString::fromStdString(fields.host));
    UserName->setText(QString::fromStdString(fields.user));
    Password->setText(QString::fromStdString(fields.password));
    Port->setText(QString::fromStdString(fields.port));
    DirRemoto->setText(QString::fromStdString(fields.remoteDir));
}

void FTPLogin::ReadSettings()
{
    LoginFields fields = Fields();
    ReadLoginSettings(ProgramDirectory, fields);
    ShowFields(fields);
}

void FTPLogin::SaveSettings()
{
    SaveLoginSettings(ProgramDirectory, Fields());
}

}  // namespace quindo
