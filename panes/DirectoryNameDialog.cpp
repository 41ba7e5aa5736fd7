/*
 * Builds the one-line directory-name dialog and its two captioned variants. AskName shows a new
 * dialog, reads its text before the dialog is destroyed and turns that text into a name. An empty
 * text stands for cancellation, which is why reject clears the text before closing.
 */
#include "panes/DirectoryNameDialog.h"

#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "connection/WindowHost.h"
#include "core/TextRules.h"
#include "ui/Centring.h"
#include "ui/Look.h"
#include "ui/ReturnPress.h"

namespace quindo {

namespace {

QPushButton* MakeButton(QWidget* parent, const QString& caption, int left)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(Px(left), Px(720), Px(1695), Px(375));
    // Neither button may become the default, not even while it has the focus;
    // Return on a focused one presses it.
    button->setAutoDefault(false);
    PressOnReturn(*button);
    return button;
}

}  // namespace

DirectoryNameDialog::DirectoryNameDialog(const QString& caption, const QString& acceptCaption, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(caption);
    setFixedSize(Px(6765), Px(1215));
    PaintDarkRed(*this);

    Label1 = new QLabel(QStringLiteral("Directorio :"), this);
    Label1->setFont(SansFont(8.25, true));
    SetTextColour(*Label1, kWhite);
    Label1->setGeometry(Px(120), Px(240), Px(960), Px(195));
    // Shrinks the label to the width of its text while keeping the height just set.
    Label1->resize(Label1->sizeHint().width(), Label1->height());
    Directorio = new QLineEdit(this);
    Directorio->setGeometry(Px(1320), Px(240), Px(5295), Px(285));
    Label1->setBuddy(Directorio);
    btnAceptar = MakeButton(this, acceptCaption, 3120);
    btnCancelar = MakeButton(this, QStringLiteral("&Cancelar"), 4920);
    // Focus starts in the text box, so typing can begin at once.
    Directorio->setFocus();

    CentreAtFirstShowing(*this, CentringRule::ByDifference);
    connect(btnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel goes through the overridden reject, so it empties the text like the other ways of
    // cancelling.
    connect(btnCancelar, &QPushButton::clicked, this, &DirectoryNameDialog::reject);
    // Return accepts a typed name without making the button the default: an
    // empty answer would mean "cancelled", so there Return does nothing.
    connect(Directorio, &QLineEdit::returnPressed, this, [this] {
        if (!Directorio->text().isEmpty())
            btnAceptar->click();
    });
}

void DirectoryNameDialog::reject()
{
    // The text is cleared before QDialog::reject hides the dialog, so AskDirectoryName reads an
    // empty answer. QDialog sends Escape and the close box here too.
    Directorio->clear();
    QDialog::reject();
}

CDirectorio::CDirectorio(QWidget* parent)
    : DirectoryNameDialog(QStringLiteral("Cambio de Directorio"), QStringLiteral("&Cambiar a"), parent)
{ }

MDirectorio::MDirectorio(QWidget* parent)
    : DirectoryNameDialog(QStringLiteral("Creación de Directorio"), QStringLiteral("&Crear"), parent)
{ }

QString AskDirectoryName(WindowHost& host, DirectoryQuestion question)
{
    std::unique_ptr<DirectoryNameDialog> dialog;
    // Create is the only other question, so anything other than Change gets the creation dialog.
    if (question == DirectoryQuestion::Change)
        dialog = std::make_unique<CDirectorio>(&host.Window());
    else
        dialog = std::make_unique<MDirectorio>(&host.Window());
    host.ShowModalWindow(*dialog);
    // The text is read here, before the unique_ptr destroys the dialog on return.
    return dialog->Directorio->text();
}

std::string TypedName(const QString& answer, bool lowerCase)
{
    const std::string trimmed = Trim(answer.toStdString());
    // Lowering goes through QString, which reads the trimmed bytes as UTF-8, so letters beyond
    // ASCII are lowered too.
    return lowerCase ? QString::fromStdString(trimmed).toLower().toStdString() : trimmed;
}

std::optional<std::string> AskName(WindowHost& host, DirectoryQuestion question)
{
    const QString answer = AskDirectoryName(host, question);
    // Emptiness is tested on the untrimmed text, before TypedName runs.
    if (answer.isEmpty())
        return std::nullopt;
    return TypedName(answer, host.LowerCaseNames());
}

}  // namespace quindo
