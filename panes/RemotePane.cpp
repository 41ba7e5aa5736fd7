#include "panes/RemotePane.h"

#include "ui/ClickLabel.h"
#include "app/Main.h"
#include "ui/Platform.h"
#include "core/TextRules.h"
#include "connection/FtpErrorCodes.h"
#include "connection/LastFtpError.h"
#include "panes/DirectoryNameDialog.h"
#include "panes/PaneList.h"
#include "panes/PaneTexts.h"

#include <QCheckBox>
#include <QEvent>
#include <QPushButton>

namespace quindo {

using namespace PaneTexts;

namespace {

void ShowError(const QString& text)
{
    platform().ShowMessage(MessageIcon::Exclamation, text, kErrorTitle);
}

QString Trimmed(const QString& text)
{
    return QString::fromStdString(Trim(text.toStdString()));
}

}  // namespace

RemotePane::RemotePane(Main& main) : m_main(main)
{
    m_main.RemoteDirectories->viewport()->installEventFilter(this);
    connect(m_main.ReAnterior, &QPushButton::clicked, this, &RemotePane::OnAnteriorClick);
    connect(m_main.RemoteCD, &QPushButton::clicked, this, &RemotePane::OnChangeDirectoryClick);
    connect(m_main.RemoteMD, &QPushButton::clicked, this, &RemotePane::OnMakeDirectoryClick);
    connect(m_main.RemoteRD, &QPushButton::clicked, this, &RemotePane::OnRemoveDirectoryClick);
    connect(m_main.BorrarRemoto, &ClickLabel::Clicked, &m_main, &Main::DeleteRemoteFiles);
}

bool RemotePane::SelRemote()
{
    const int count = m_main.RemoteFiles->Count();
    for (int row = 0; row < count; ++row)
        if (m_main.RemoteFiles->IsSelected(row))
            return true;
    return false;
}

void RemotePane::DeleteRemoteFiles()
{
    if (!SelRemote()) {
        platform().Beep();
        return;
    }
    PaneList& files = *m_main.RemoteFiles;
    const int count = files.Count();
    for (int row = 0; row < count; ++row) {
        if (!files.IsSelected(row))
            continue;
        const QString question = kAskDeleteRemoteFile + Trimmed(files.Text(row)) + kQuestionEnd;
        if (platform().ShowMessage(MessageIcon::Question, question, kAppTitle) != MessageAnswer::Yes)
            continue;
        LastFtpError = 0;
        m_main.FTP().DeleteFile(files.Raw(row));
        if (LastFtpError < FtpError::FirstFailure)
            files.SetSelected(row, false);
        else
            ShowError(kCannotDeleteRemote);
    }
    m_main.RefreshRemote();
}

bool RemotePane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick)
        return QObject::eventFilter(watched, event);
    // A double-click anywhere in the list counts, on an entry or not; the list
    // is refilled before the view would look at it again.
    OnDirectoryDoubleClick();
    return true;
}

void RemotePane::CallAndRefresh(const std::function<void()>& call, const QString& failure)
{
    LastFtpError = 0;
    call();
    if (LastFtpError < FtpError::FirstFailure)
        m_main.RefreshRemote();
    else
        ShowError(failure);
}

void RemotePane::OnDirectoryDoubleClick()
{
    // Without a selection the empty name goes to the server, which judges it.
    const int row = m_main.RemoteDirectories->SelectedRow();
    const std::string name = row < 0 ? std::string() : m_main.RemoteDirectories->Raw(row);
    CallAndRefresh(
        [&] {
            platform().SetHourglass();
            m_main.FTP().ChangeDirectory(name);
            platform().SetDefaultPointer();
        },
        kCannotChangeRemote);
}

void RemotePane::OnAnteriorClick()
{
    CallAndRefresh([&] { m_main.FTP().ChangeDirectory(".."); }, kCannotChangeRemote);
}

void RemotePane::OnChangeDirectoryClick()
{
    const QString answer = AskDirectoryName(m_main, DirectoryQuestion::Change);
    LastFtpError = 0;
    if (answer.isEmpty())
        return;
    const std::string name = TypedName(answer, m_main.Minus->isChecked());
    CallAndRefresh(
        [&] {
            platform().SetHourglass();
            m_main.FTP().ChangeDirectory(name);
            platform().SetDefaultPointer();
        },
        kCannotEnter);
    platform().SetDefaultPointer();
}

void RemotePane::OnMakeDirectoryClick()
{
    const QString answer = AskDirectoryName(m_main, DirectoryQuestion::Create);
    LastFtpError = 0;
    if (answer.isEmpty())
        return;
    const std::string name = TypedName(answer, m_main.Minus->isChecked());
    CallAndRefresh([&] { m_main.FTP().MakeDirectory(name); }, kCannotCreateRemote);
}

void RemotePane::OnRemoveDirectoryClick()
{
    const int row = m_main.RemoteDirectories->SelectedRow();
    if (row < 0) {
        platform().Beep();
        return;
    }
    const QString question =
        kAskRemoveRemoteDir + Trimmed(m_main.RemoteDirectories->Text(row)) + kAskRemoveRemoteDirEnd;
    if (platform().ShowMessage(MessageIcon::Question, question, kAppTitle) != MessageAnswer::Yes)
        return;
    const std::string name = m_main.RemoteDirectories->Raw(row);
    CallAndRefresh([&] { m_main.FTP().RemoveDirectory(name); }, kCannotRemoveRemote);
}

}  // namespace quindo
