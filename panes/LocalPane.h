#pragma once

#include <QObject>

class QComboBox;
class QLabel;

#include <string>
#include <vector>

namespace quindo {

class PaneList;
class WindowHost;

// The left pane: the drive selector and the current directory's directories
// and files. The pane has no directory of its own: it shows the process's
// current directory, and every move in it changes that directory.
class LocalPane : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QComboBox* Drive1;
        PaneList* LocalDirectories;
        PaneList* LocalFiles;
        QLabel* LocalPWD;
        QLabel* EstadoFTP;
    };

    LocalPane(WindowHost& host, Controls controls);

    // Lists the current directory into both lists.
    void RefreshLocal();
    // Asks about each selected file and deletes those confirmed, then lists again.
    void DeleteLocalFiles();
    // Shows in Drive1 the drive that holds path; choosing another drive that way
    // makes it current and lists it, as a choice by the user does.
    void SelectDriveOf(const std::string& path);
    // The drives Drive1 offers, "/" first; read from the mount table when the
    // pane is made. Each starts at its mount point, except the current one.
    void SetDrives(std::vector<std::string> mountPoints);

    void OnDriveChanged(int index);
    void OnAnteriorClick();
    void OnChangeDirectoryClick();
    void OnMakeDirectoryClick();
    void OnRemoveDirectoryClick();
    void OnDirectoryDoubleClick();

private:
    // False when the listing failed before its first entry. The pointer is the
    // default and the status line empty afterwards in any case.
    bool List();
    // Changes the current directory and lists it; false when either failed.
    bool Enter(const std::string& path);
    void ShowError(const QString& text);
    // The drive that holds the current directory; "/" when it cannot be read.
    std::size_t CurrentDrive() const;
    // Shows the drive in Drive1 without raising its change.
    void ShowDrive(std::size_t drive);

    WindowHost& m_host;
    Controls m_controls;
    // Drive1's drives, and the directory each was last listed in (first its mount point).
    std::vector<std::string> m_mountPoints;
    std::vector<std::string> m_lastDirectories;
};

}  // namespace quindo
