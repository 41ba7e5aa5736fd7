#include "connection/SessionControl.h"

#include "ui/ClickLabel.h"
#include "app/Main.h"
#include "ui/Platform.h"
#include "core/TextRules.h"
#include "connection/FtpErrorCodes.h"
#include "connection/LastFtpError.h"
#include "connection/LoginDialog.h"
#include "panes/LocalPane.h"
#include "panes/PaneList.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace quindo {

namespace {

const QString kCaptionConnected = QStringLiteral("FTP Quindo - Conectado a: ");
const QString kCaptionDisconnected = QStringLiteral("FTP Quindo - NO CONECTADO");
const QString kInitialDirectoryFailed = QStringLiteral("Es imposible situarse en directorio inicial especificado");
const QString kDisconnectQuestion = QStringLiteral("¿ Seguro que quieres desconectarte del servidor FTP ?");
const QString kDisconnectTitle = QStringLiteral("FTP Quindo - Fin de Conexión");

std::string Trimmed(const QLineEdit& field)
{
    return Trim(field.text().toStdString());
}

}  // namespace

SessionControl::SessionControl(Main& main) : m_main(main)
{
    for (ClickLabel* control : {main.Image5, main.Label7})
        connect(control, &ClickLabel::Clicked, this, &SessionControl::ToggleConnection);
}

SessionControl::~SessionControl() = default;

void SessionControl::RunStartupSequence()
{
    m_main.LocalSide().SelectDriveOf(QCoreApplication::applicationDirPath().toStdString());
    // Set before the login dialog opens, so that the activations around it do not start over.
    m_main.Activated = true;
    ToggleConnection();
    platform().YieldEvents();
}

void SessionControl::ToggleConnection()
{
    if (m_main.FTP().IsConnected())
        Disconnect();
    else
        Connect();
}

void SessionControl::RefreshAll()
{
    m_main.RefreshLocal();
    m_main.RefreshRemote();
}

void SessionControl::Connect()
{
    if (!m_login)
        m_login = std::make_unique<FTPLogin>(m_main, &m_main);
    m_main.ShowModalWindow(*m_login);
    platform().YieldEvents();
    if (!m_main.FTP().IsConnected())
        return;

    m_main.setWindowTitle(kCaptionConnected + QString::fromStdString(Trimmed(*m_login->Host)));
    m_main.SetControlsEnabled(false);
    const std::string directory = Trimmed(*m_login->DirRemoto);
    if (!directory.empty()) {
        platform().SetHourglass();
        // The component tells of a refused directory through its error event,
        // so the code is judged as well as the call's own result.
        LastFtpError = 0;
        const bool called = m_main.FTP().ChangeDirectory(directory);
        if (!called || LastFtpError >= FtpError::FirstFailure)
            platform().ShowMessage(MessageIcon::Exclamation, kInitialDirectoryFailed, kErrorTitle);
    }
    RefreshAll();
    m_main.SetControlsEnabled(true);
    m_login.reset();
}

void SessionControl::Disconnect()
{
    if (platform().ShowMessage(MessageIcon::Question, kDisconnectQuestion, kDisconnectTitle) != MessageAnswer::Yes)
        return;
    m_main.FTP().Disconnect();
    m_main.setWindowTitle(kCaptionDisconnected);
    for (PaneList* list : {m_main.LocalDirectories, m_main.LocalFiles, m_main.RemoteDirectories, m_main.RemoteFiles})
        list->Clear();
    m_main.LocalPWD->clear();
    m_main.RemotePWD->clear();
    m_main.SetControlsEnabled(false);
    // The "Conexión" command stays usable, to connect again.
    m_main.Image5->setEnabled(true);
    m_main.Label7->setEnabled(true);
}

}  // namespace quindo
