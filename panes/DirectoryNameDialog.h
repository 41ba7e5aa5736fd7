#pragma once

#include <optional>
#include <string>

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quindo {

class WindowHost;

// The small modal dialog that asks for one directory name. It only collects
// the text: accepting hides it with the text as typed; cancelling, Escape and
// the close box empty the text first. No button is the default; Return in
// the text box accepts only when something is typed.
class DirectoryNameDialog : public QDialog {
    Q_OBJECT
public:
    QLabel* Label1;
    QLineEdit* Directorio;
    QPushButton* btnAceptar;
    QPushButton* btnCancelar;

    void reject() override;

protected:
    DirectoryNameDialog(const QString& caption, const QString& acceptCaption, QWidget* parent);
};

// "Cambio de Directorio", for the "CD" buttons of both panes.
class CDirectorio final : public DirectoryNameDialog {
    Q_OBJECT
public:
    explicit CDirectorio(QWidget* parent = nullptr);
};

// "Creación de Directorio", for the "Crear" buttons of both panes.
class MDirectorio final : public DirectoryNameDialog {
    Q_OBJECT
public:
    explicit MDirectorio(QWidget* parent = nullptr);
};

enum class DirectoryQuestion { Change, Create };

// Shows a freshly made dialog modally over the main window, reads its text
// and destroys it, so every use starts empty. Empty means cancelled.
QString AskDirectoryName(WindowHost& host, DirectoryQuestion question);

// What a typed answer names: without the spaces at both ends, and in lower
// case when `lowerCase` (the main window's "Nombres en minúsculas") is set.
// Callers test the answer for emptiness first, so an answer of spaces goes on
// as an empty name.
std::string TypedName(const QString& answer, bool lowerCase);

// Asks for a directory name and gives it by the typed-name rule with the
// window's "Nombres en minúsculas"; nothing when the answer is empty.
std::optional<std::string> AskName(WindowHost& host, DirectoryQuestion question);

}  // namespace quindo
