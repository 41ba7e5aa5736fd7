#pragma once

#include <QDialog>

#include "core/SettingsFile.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quindo {

class WindowHost;

// The login dialog: server, user, password, port and initial remote
// directory. It reads the settings file each time it becomes active after
// being shown, and "Aceptar"
// validates, saves and connects through the main window's FTP component,
// explaining a refusal and staying open for another attempt. It hides itself
// (accepted) once connected; "Cancelar", Esc and the close box end the program,
// while connecting too: they abandon the attempt first.
class FTPLogin : public QDialog {
    Q_OBJECT
public:
    explicit FTPLogin(WindowHost& host, QWidget* parent = nullptr);

    // True when the fields may be used for a connection; otherwise shows why,
    // moves the focus to the first unusable field and returns false.
    bool VerificaCamps();
    // Fill the fields from, and write them to, the settings file in ProgramDirectory.
    void ReadSettings();
    void SaveSettings();

    // Where the settings file lives; it becomes the current directory.
    // The directory that holds the executable; tests point it elsewhere.
    QString ProgramDirectory;

    QLabel* Label2;
    QLineEdit* Host;
    QLabel* Label3;
    QLineEdit* UserName;
    QLabel* Label4;
    QLineEdit* Password;
    QLabel* Label6;
    QLineEdit* DirRemoto;
    QCheckBox* Anonymous;
    QLabel* Label1;
    QLineEdit* Port;
    QPushButton* OK;
    QPushButton* Cancel;
    QPushButton* btnAyuda;
    QFrame* Frame1;
    QLabel* StatusLogin;

public slots:
    // Esc and a close request from the window system act as "Cancelar".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void SplitHost();
    void SetAnonymous(bool anonymous);
    void ConnectToServer();
    void OnCancelClick();
    void SetButtonsEnabled(bool enabled);
    LoginFields Fields() const;
    void ShowFields(const LoginFields& fields);

    WindowHost& m_host;
    bool m_connecting = false;
    bool m_abandoned = false;
    // Set by each display, cleared once the dialog has become active and read the file.
    bool m_readPending = false;
};

}  // namespace quindo
