/*
 * Drives the window's connection command through the SessionHost interface: ToggleConnection
 * connects or disconnects depending on whether the component holds a session. Connect shows the
 * login dialog modally and, once connected, sets the caption, enters the initial remote directory
 * under the busy lock and lists both panes. A session the server took away is not ended on the
 * spot. WatchForLostSession hooks the event dispatcher's aboutToBlock, and EndLostSessionWhenIdle
 * ends the session only from the outermost loop. A confirmed disconnection and a lost session both
 * end through EndSession.
 */
#include "connection/SessionControl.h"

#include <QAbstractEventDispatcher>
#include <QLineEdit>
#include <QThread>

#include "connection/BusyLock.h"
#include "connection/FTPLogin.h"
#include "core/TextRules.h"
#include "ui/ClickLabel.h"
#include "ui/Platform.h"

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

SessionControl::SessionControl(SessionHost& host, Controls controls) : m_host(host), m_controls(controls) { }

SessionControl::~SessionControl() = default;

void SessionControl::RunStartupSequence()
{
    ToggleConnection();
    // Runs once after the first attempt, so the events queued by the dialog and the listings are
    // handled before startup goes on.
    platform().YieldEvents();
}

void SessionControl::ToggleConnection()
{
    if (m_host.FTP().IsConnected())
        Disconnect();
    else
        Connect();
}

void SessionControl::RefreshAll()
{
    m_host.RefreshLocal();
    m_host.RefreshRemote();
}

void SessionControl::Connect()
{
    // Reuses a dialog left by a showing that did not connect; a new one is built only after a
    // connection has reset it.
    if (!m_login)
        m_login = std::make_unique<FTPLogin>(m_host, &m_host.Window());
    m_host.ShowModalWindow(*m_login);
    platform().YieldEvents();
    // A cancelled or refused login returns here and keeps the dialog for the next attempt.
    if (!m_host.FTP().IsConnected())
        return;

    m_host.Window().setWindowTitle(kCaptionConnected + QString::fromStdString(Trimmed(*m_login->Host)));
    {
        // The lock covers the directory change and both listings, and lifts when this block
        // closes.
        const BusyLock busy(m_host);
        const std::string directory = Trimmed(*m_login->DirRemoto);
        // A blank field skips the change, so the panes show whatever directory the server logged
        // in to.
        if (!directory.empty()) {
            platform().SetHourglass();
            // A failed change only warns; both panes are still listed from the current remote
            // directory.
            if (m_host.CallFailed([&] { return m_host.FTP().ChangeDirectory(directory); }))
                platform().ShowMessage(MessageIcon::Exclamation, kInitialDirectoryFailed, kErrorTitle);
        }
        RefreshAll();
    }
    m_login.reset();
}

void SessionControl::Disconnect()
{
    // Any answer but Yes leaves the session open.
    if (platform().ShowMessage(MessageIcon::Question, kDisconnectQuestion, kDisconnectTitle) != MessageAnswer::Yes)
        return;
    EndSession();
}

void SessionControl::WatchForLostSession()
{
    // Returns when the reconnection kept the session or a watch is already set, so at most one
    // watch exists at a time.
    if (m_host.FTP().IsConnected() || m_idleWatch)
        return;
    // The operation goes on after this event: its failure message, lifting the
    // busy lock, listing a pane would undo the disconnected look. It is shown
    // when the main loop is about to wait for the user, which the loops of the
    // operation's message boxes and its pending-event runs never are.
    m_idleWatch = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                          &SessionControl::EndLostSessionWhenIdle);
}

void SessionControl::EndLostSessionWhenIdle()
{
    // Above level 1 a nested loop is about to block, so the watch stays set for the main loop's
    // own wait.
    if (QThread::currentThread()->loopLevel() > 1)
        return;
    // The watch is one-shot: cleared before acting, so a later loss can set it again.
    disconnect(m_idleWatch);
    m_idleWatch = {};
    // Checked again because the component may have opened the session again by the time the main
    // loop waits.
    if (!m_host.FTP().IsConnected())
        EndSession();
}

void SessionControl::EndSession()
{
    // The component closes first, so the window never looks disconnected while a session is still
    // open.
    m_host.FTP().Disconnect();
    m_host.Window().setWindowTitle(kCaptionDisconnected);
    m_host.EmptyPanes();
    // This disables the Conexión controls too, so the two lines below turn them back on.
    m_host.SetControlsEnabled(false);
    // The "Conexión" command stays usable, to connect again.
    m_controls.Image5->setEnabled(true);
    m_controls.Label7->setEnabled(true);
}

}  // namespace quindo
