#include "panes/LocalPane.h"

#include "ui/ClickLabel.h"
#include "app/Main.h"
#include "ui/Platform.h"
#include "core/TextRules.h"
#include "core/Windows1252.h"
#include "panes/DirectoryNameDialog.h"
#include "panes/LocalDirectory.h"
#include "panes/MountTable.h"
#include "panes/PaneList.h"
#include "panes/PaneTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <sys/stat.h>
#include <unistd.h>

namespace quindo {

using namespace PaneTexts;

LocalPane::LocalPane(Main& main) : m_main(main)
{
    SetDrives(LocalDrives());
    connect(m_main.Drive1, &QComboBox::currentIndexChanged, this, &LocalPane::OnDriveChanged);
    m_main.LocalDirectories->viewport()->installEventFilter(this);
    connect(m_main.LoAnterior, &QPushButton::clicked, this, &LocalPane::OnAnteriorClick);
    connect(m_main.LocalCD, &QPushButton::clicked, this, &LocalPane::OnChangeDirectoryClick);
    connect(m_main.LocalMD, &QPushButton::clicked, this, &LocalPane::OnMakeDirectoryClick);
    connect(m_main.LocalRD, &QPushButton::clicked, this, &LocalPane::OnRemoveDirectoryClick);
    connect(m_main.BorrarLocal, &ClickLabel::Clicked, &m_main, &Main::DeleteLocalFiles);
}

void LocalPane::RefreshLocal()
{
    List();
}

bool LocalPane::List()
{
    m_main.EstadoFTP->setText(kListingLocal);
    platform().YieldEvents();
    platform().SetHourglass();
    bool listed = false;
    if (const std::optional<std::string> current = CurrentDirectory()) {
        m_main.LocalPWD->setText(QString::fromStdString(DisplayName(*current)));
        // The selector follows the listed directory, which becomes its drive's
        // directory for the next time that drive is chosen.
        const std::size_t drive = DriveHolding(m_mountPoints, *current);
        m_lastDirectories[drive] = *current;
        ShowDrive(drive);
        m_main.LocalDirectories->Clear();
        m_main.LocalFiles->Clear();
        if (std::optional<LocalEntries> entries = EnumerateDirectory(*current)) {
            for (std::string& name : entries->directories)
                m_main.LocalDirectories->AddItem(std::move(name));
            for (std::string& name : entries->files)
                m_main.LocalFiles->AddItem(std::move(name));
            listed = true;
        }
    }
    platform().SetDefaultPointer();
    m_main.EstadoFTP->clear();
    return listed;
}

bool LocalPane::SelLocal()
{
    const int count = m_main.LocalFiles->Count();
    for (int row = 0; row < count; ++row)
        if (m_main.LocalFiles->IsSelected(row))
            return true;
    return false;
}

void LocalPane::DeleteLocalFiles()
{
    if (!SelLocal()) {
        platform().Beep();
        return;
    }
    PaneList& files = *m_main.LocalFiles;
    const int count = files.Count();
    for (int row = 0; row < count; ++row) {
        if (!files.IsSelected(row))
            continue;
        const QString question =
            kAskDeleteLocalFile + QString::fromStdString(Trim(files.Text(row).toStdString())) + kQuestionEnd;
        if (platform().ShowMessage(MessageIcon::Question, question, kAppTitle) != MessageAnswer::Yes)
            continue;
        if (::unlink(files.Raw(row).c_str()) != 0)
            ShowError(kCannotDeleteLocal);
        else
            files.SetSelected(row, false);
    }
    List();
}

void LocalPane::SetDrives(std::vector<std::string> mountPoints)
{
    m_mountPoints = std::move(mountPoints);
    m_lastDirectories = m_mountPoints;
    const QSignalBlocker quiet(m_main.Drive1);
    m_main.Drive1->clear();
    for (const std::string& point : m_mountPoints)
        m_main.Drive1->addItem(QString::fromStdString(DisplayName(point)));
    const std::size_t drive = CurrentDrive();
    m_lastDirectories[drive] = CurrentDirectory().value_or(m_mountPoints[drive]);
    ShowDrive(drive);
}

void LocalPane::SelectDriveOf(const std::string& path)
{
    m_main.Drive1->setCurrentIndex(static_cast<int>(DriveHolding(m_mountPoints, path)));
}

bool LocalPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonDblClick)
        return QObject::eventFilter(watched, event);
    // Taken here rather than from the view's signal: a double-click anywhere in
    // the list counts, and the list is refilled before the view would look at it again.
    OnDirectoryDoubleClick();
    return true;
}

bool LocalPane::Enter(const std::string& path)
{
    return ::chdir(path.c_str()) == 0 && List();
}

void LocalPane::ShowError(const QString& text)
{
    platform().ShowMessage(MessageIcon::Exclamation, text, kErrorTitle);
}

std::size_t LocalPane::CurrentDrive() const
{
    return DriveHolding(m_mountPoints, CurrentDirectory().value_or("/"));
}

void LocalPane::ShowDrive(std::size_t drive)
{
    const QSignalBlocker quiet(m_main.Drive1);
    m_main.Drive1->setCurrentIndex(static_cast<int>(drive));
}

void LocalPane::OnDriveChanged(int index)
{
    if (index < 0)
        return;
    const std::size_t drive = static_cast<std::size_t>(index);
    const std::optional<std::string> before = CurrentDirectory();
    // A drive whose last directory has gone since is entered at its mount point.
    const bool entered = ::chdir(m_lastDirectories[drive].c_str()) == 0 || ::chdir(m_mountPoints[drive].c_str()) == 0;
    if (entered && List())
        return;
    ShowError(kDriveNotReady);
    // Back to where the pane was, so that the drive still current is the one listed again.
    if (entered && before && ::chdir(before->c_str()) != 0)
        return;
    m_main.Drive1->setCurrentIndex(static_cast<int>(CurrentDrive()));
}

void LocalPane::OnDirectoryDoubleClick()
{
    const int row = m_main.LocalDirectories->SelectedRow();
    if (row < 0) {
        platform().Beep();
        return;
    }
    platform().SetHourglass();
    const bool entered = ::chdir(m_main.LocalDirectories->Raw(row).c_str()) == 0;
    platform().SetDefaultPointer();
    if (!entered || !List())
        ShowError(kCannotEnter);
}

void LocalPane::OnAnteriorClick()
{
    if (!Enter(".."))
        ShowError(kCannotEnter);
}

void LocalPane::OnChangeDirectoryClick()
{
    const QString answer = AskDirectoryName(m_main, DirectoryQuestion::Change);
    if (answer.isEmpty())
        return;
    const std::string name = TypedName(answer, m_main.Minus->isChecked());
    platform().SetHourglass();
    const bool entered = Enter(name);
    platform().SetDefaultPointer();
    if (!entered)
        ShowError(kCannotEnter);
}

void LocalPane::OnMakeDirectoryClick()
{
    const QString answer = AskDirectoryName(m_main, DirectoryQuestion::Create);
    if (answer.isEmpty())
        return;
    const std::string name = TypedName(answer, m_main.Minus->isChecked());
    if (::mkdir(name.c_str(), 0777) != 0)
        ShowError(kCannotCreateLocal);
    else
        List();
}

void LocalPane::OnRemoveDirectoryClick()
{
    const int row = m_main.LocalDirectories->SelectedRow();
    if (row < 0) {
        platform().Beep();
        return;
    }
    // The trim covers name and ending together: only blanks before the name go.
    const QString question = QString::fromStdString(
        Trim((m_main.LocalDirectories->Text(row) + kAskRemoveLocalDirEnd).toStdString()));
    if (platform().ShowMessage(MessageIcon::Question, kAskRemoveLocalDir + question, kAppTitle)
        != MessageAnswer::Yes)
        return;
    if (::rmdir(m_main.LocalDirectories->Raw(row).c_str()) != 0)
        ShowError(kCannotRemoveLocal);
    else
        List();
}

}  // namespace quindo
