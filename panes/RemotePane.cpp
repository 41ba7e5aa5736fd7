/*
 * Runs the remote pane's commands on the server. Each handler wraps one call on the FTP component
 * in a callable and hands it to Command, which has the host's CallFailed judge it: success lists
 * the remote directory again through RefreshRemote, and failure shows a message with the text
 * given. Names picked from the directory list are sent as the list's Raw bytes, not as the text it
 * shows. File deletion goes through DeleteSelectedFiles with a remover that reports success as the
 * inverse of CallFailed.
 */
#include "panes/RemotePane.h"

#include "connection/WindowHost.h"
#include "core/TextRules.h"
#include "panes/DeleteSelectedFiles.h"
#include "panes/DirectoryNameDialog.h"
#include "panes/PaneList.h"
#include "panes/PaneTexts.h"
#include "ui/Platform.h"

namespace quindo {

using namespace PaneTexts;

RemotePane::RemotePane(WindowHost& host, Controls controls) : m_host(host), m_controls(controls) { }

void RemotePane::DeleteRemoteFiles()
{
    const auto remove = [this](const std::string& raw) {
        // True means the delete succeeded, the inverse of CallFailed's answer, so
        // DeleteSelectedFiles can go on to the next file either way.
        return !m_host.CallFailed([&] { return m_host.FTP().DeleteFile(raw); });
    };
    if (DeleteSelectedFiles(*m_controls.RemoteFiles, kAskDeleteRemoteFile, remove, kCannotDeleteRemote))
        m_host.RefreshRemote();
}

void RemotePane::Command(const std::function<bool()>& call, const QString& failure)
{
    // On failure the lists are left as they were: only a successful call lists the directory
    // again.
    if (m_host.CallFailed(call))
        platform().ShowMessage(MessageIcon::Exclamation, failure, kErrorTitle);
    else
        m_host.RefreshRemote();
}

void RemotePane::ChangeTo(const std::string& path, const QString& failure)
{
    Command(
        [&] {
            // The pointer is set back inside the call, so it is already the default when
            // CallFailed's verdict leads to a message box.
            platform().SetHourglass();
            const bool called = m_host.FTP().ChangeDirectory(path);
            platform().SetDefaultPointer();
            return called;
        },
        failure);
}

void RemotePane::OnDirectoryDoubleClick()
{
    // Without a selection the empty name goes to the server, which judges it.
    const int row = m_controls.RemoteDirectories->SelectedRow();
    // A negative row means no selection.
    ChangeTo(row < 0 ? std::string() : m_controls.RemoteDirectories->Raw(row), kCannotChangeRemote);
}

void RemotePane::OnAnteriorClick()
{
    // Unlike ChangeTo, this move to the parent shows no hourglass.
    Command([&] { return m_host.FTP().ChangeDirectory(".."); }, kCannotChangeRemote);
}

void RemotePane::OnChangeDirectoryClick()
{
    // An empty optional from AskName leads to no server call at all.
    if (const std::optional<std::string> name = AskName(m_host, DirectoryQuestion::Change)) {
        ChangeTo(*name, kCannotEnter);
        platform().SetDefaultPointer();
    }
}

void RemotePane::OnMakeDirectoryClick()
{
    if (const std::optional<std::string> name = AskName(m_host, DirectoryQuestion::Create))
        Command([&] { return m_host.FTP().MakeDirectory(*name); }, kCannotCreateRemote);
}

void RemotePane::OnRemoveDirectoryClick()
{
    const int row = m_controls.RemoteDirectories->SelectedRow();
    if (row < 0) {
        platform().Beep();
        return;
    }
    // The question shows the trimmed display text, while the name sent below is the listed raw
    // bytes.
    const QString question = kAskRemoveRemoteDir
        + QString::fromStdString(Trim(m_controls.RemoteDirectories->Text(row).toStdString())) + kAskRemoveRemoteDirEnd;
    if (platform().ShowMessage(MessageIcon::Question, question, kAppTitle) != MessageAnswer::Yes)
        return;
    const std::string name = m_controls.RemoteDirectories->Raw(row);
    Command([&] { return m_host.FTP().RemoveDirectory(name); }, kCannotRemoveRemote);
}

}  // namespace quindo
