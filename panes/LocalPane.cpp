/*
 * Drives the left pane through the process's working directory. Each move calls chdir, and List
 * then reads that directory again into both lists. The drive selector, m_mountPoints and
 * m_lastDirectories share one index per drive, so each drive remembers where it was last listed.
 * The constructor fills both vectors through SetDrives before any other method can index them.
 */
#include "panes/LocalPane.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include "connection/WindowHost.h"
#include "core/TextRules.h"
#include "core/Windows1252.h"
#include "panes/DeleteSelectedFiles.h"
#include "panes/DirectoryNameDialog.h"
#include "panes/LocalDirectory.h"
#include "panes/MountTable.h"
#include "panes/PaneList.h"
#include "panes/PaneTexts.h"
#include "ui/Platform.h"

namespace quindo {

using namespace PaneTexts;

LocalPane::LocalPane(WindowHost& host, Controls controls) : m_host(host), m_controls(controls)
{
    SetDrives(LocalDrives());
}

void LocalPane::RefreshLocal()
{
    List();
}

bool LocalPane::List()
{
    // Sets the status text, then yields to pending events, then shows the hourglass. The pointer
    // and status are both restored at the end whatever happened.
    m_controls.EstadoFTP->setText(kListingLocal);
    platform().YieldEvents();
    platform().SetHourglass();
    bool listed = false;
    if (const std::optional<std::string> current = CurrentDirectory()) {
        m_controls.LocalPWD->setText(QString::fromStdString(DisplayName(*current)));
        // The selector follows the listed directory, which becomes its drive's
        // directory for the next time that drive is chosen.
        const std::size_t drive = DriveHolding(m_mountPoints, *current);
        m_lastDirectories[drive] = *current;
        ShowDrive(drive);
        // Both lists are emptied even when the enumeration then fails, so they never show the
        // previous directory.
        m_controls.LocalDirectories->Clear();
        m_controls.LocalFiles->Clear();
        if (std::optional<LocalEntries> entries = EnumerateDirectory(*current)) {
            for (const std::string& name : entries->directories)
                m_controls.LocalDirectories->AddItem(name);
            for (const std::string& name : entries->files)
                m_controls.LocalFiles->AddItem(name);
            listed = true;
        }
    }
    platform().SetDefaultPointer();
    m_controls.EstadoFTP->clear();
    return listed;
}

void LocalPane::DeleteLocalFiles()
{
    // unlink gets the raw bytes the entry was listed with and resolves them against the current
    // directory.
    const auto remove = [](const std::string& raw) { return ::unlink(raw.c_str()) == 0; };
    // A false result means nothing was selected, so the lists are not read again.
    if (DeleteSelectedFiles(*m_controls.LocalFiles, kAskDeleteLocalFile, remove, kCannotDeleteLocal))
        List();
}

void LocalPane::SetDrives(std::vector<std::string> mountPoints)
{
    m_mountPoints = std::move(mountPoints);
    // Every drive starts at its mount point; only the current drive's entry is replaced just
    // below.
    m_lastDirectories = m_mountPoints;
    // Keeps Drive1 from signalling while it is rebuilt, until this method returns.
    const QSignalBlocker quiet(m_controls.Drive1);
    m_controls.Drive1->clear();
    for (const std::string& point : m_mountPoints)
        m_controls.Drive1->addItem(QString::fromStdString(DisplayName(point)));
    const std::size_t drive = CurrentDrive();
    // When the working directory cannot be read, CurrentDrive resolves "/" and that drive starts
    // at its mount point.
    m_lastDirectories[drive] = CurrentDirectory().value_or(m_mountPoints[drive]);
    ShowDrive(drive);
}

void LocalPane::SelectDriveOf(const std::string& path)
{
    // Unlike ShowDrive, this leaves Drive1's signals on, so the change is handled as a user's
    // choice would be.
    m_controls.Drive1->setCurrentIndex(static_cast<int>(DriveHolding(m_mountPoints, path)));
}

bool LocalPane::Enter(const std::string& path)
{
    // The && short-circuits, so nothing is listed when chdir fails.
    return ::chdir(path.c_str()) == 0 && List();
}

void LocalPane::ShowError(const QString& text)
{
    platform().ShowMessage(MessageIcon::Exclamation, text, kErrorTitle);
}

std::size_t LocalPane::CurrentDrive() const
{
    // An unreadable working directory is treated as "/", which gives the drive holding "/".
    return DriveHolding(m_mountPoints, CurrentDirectory().value_or("/"));
}

void LocalPane::ShowDrive(std::size_t drive)
{
    const QSignalBlocker quiet(m_controls.Drive1);
    m_controls.Drive1->setCurrentIndex(static_cast<int>(drive));
}

void LocalPane::OnDriveChanged(int index)
{
    // Drive1 reports -1 when it has no current item, as it does while being cleared.
    if (index < 0)
        return;
    const std::size_t drive = static_cast<std::size_t>(index);
    // Recorded before any chdir, so the pane can return to it when the new drive cannot be listed.
    const std::optional<std::string> before = CurrentDirectory();
    // A drive whose last directory has gone since is entered at its mount point.
    const bool entered = ::chdir(m_lastDirectories[drive].c_str()) == 0 || ::chdir(m_mountPoints[drive].c_str()) == 0;
    if (entered && List())
        return;
    ShowError(kDriveNotReady);
    // Back to where the pane was, so that the drive still current is the one listed again.
    if (entered && before && ::chdir(before->c_str()) != 0)
        return;
    // Sets the selector to the drive of wherever the working directory now is. This change is not
    // blocked.
    m_controls.Drive1->setCurrentIndex(static_cast<int>(CurrentDrive()));
}

void LocalPane::OnDirectoryDoubleClick()
{
    const int row = m_controls.LocalDirectories->SelectedRow();
    if (row < 0) {
        platform().Beep();
        return;
    }
    platform().SetHourglass();
    // Raw gives the bytes the entry was listed with, not the displayed text.
    const bool entered = ::chdir(m_controls.LocalDirectories->Raw(row).c_str()) == 0;
    platform().SetDefaultPointer();
    // One message covers both a failed chdir and a failed listing.
    if (!entered || !List())
        ShowError(kCannotEnter);
}

void LocalPane::OnAnteriorClick()
{
    // At the root, ".." resolves to "/" itself, so the move succeeds and lists the root again.
    if (!Enter(".."))
        ShowError(kCannotEnter);
}

void LocalPane::OnChangeDirectoryClick()
{
    const std::optional<std::string> name = AskName(m_host, DirectoryQuestion::Change);
    if (!name)
        return;
    platform().SetHourglass();
    // A relative name is resolved against the current directory.
    const bool entered = Enter(*name);
    platform().SetDefaultPointer();
    if (!entered)
        ShowError(kCannotEnter);
}

void LocalPane::OnMakeDirectoryClick()
{
    const std::optional<std::string> name = AskName(m_host, DirectoryQuestion::Create);
    if (!name)
        return;
    // The 0777 mode is reduced by the process umask. The new directory appears only once the lists
    // are read again.
    if (::mkdir(name->c_str(), 0777) != 0)
        ShowError(kCannotCreateLocal);
    else
        List();
}

void LocalPane::OnRemoveDirectoryClick()
{
    const int row = m_controls.LocalDirectories->SelectedRow();
    if (row < 0) {
        platform().Beep();
        return;
    }
    // The trim covers name and ending together: only blanks before the name go.
    const QString question =
        QString::fromStdString(Trim((m_controls.LocalDirectories->Text(row) + kAskRemoveLocalDirEnd).toStdString()));
    if (platform().ShowMessage(MessageIcon::Question, kAskRemoveLocalDir + question, kAppTitle) != MessageAnswer::Yes)
        return;
    // rmdir fails on a directory that is not empty, and that ends in the error message.
    if (::rmdir(m_controls.LocalDirectories->Raw(row).c_str()) != 0)
        ShowError(kCannotRemoveLocal);
    else
        List();
}

}  // namespace quindo
