/*
 * Tests the two directory-name dialogs through their common DirectoryNameDialog interface:
 * captions, fixed geometry, colour and focus order, which ways of ending them hand back the typed
 * text, and that Return on an empty name does nothing. It also checks AskDirectoryName, using
 * SubsystemFixture's recorder, which runs one scripted step in each modal dialog it sees. Finally
 * it checks TypedName's rule for trimming and lower-casing. Each table row builds a fresh dialog
 * from the kKinds factories, so no state carries from one row to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "panes/DirectoryNameDialog.h"
#include "tests/widgets/QtPrinters.h"
#include "tests/widgets/SubsystemFixture.h"

namespace quindo::testing {
namespace {

struct Kind {
    std::function<std::unique_ptr<DirectoryNameDialog>()> make;
    QString caption;
    QString acceptCaption;
};

// Pairs a factory with the window caption and accept-button caption expected of it; every test
// loops over both entries, so each check runs on each dialog.
const Kind kKinds[] = {
    {[] { return std::make_unique<CDirectorio>(); }, QStringLiteral("Cambio de Directorio"),
     QStringLiteral("&Cambiar a")},
    {[] { return std::make_unique<MDirectorio>(); }, QStringLiteral("Creación de Directorio"),
     QStringLiteral("&Crear")},
};

// Shows the dialog, types into it and ends it one way; reports the text the
// caller would read and whether the dialog is still shown.
struct Outcome {
    QString text;
    bool stillShown;
};

Outcome TypeAndEnd(DirectoryNameDialog& dialog, const QString& typed, const std::function<void()>& end)
{
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Keys are sent straight to the Directorio line edit rather than to whichever widget has
    // focus.
    QTest::keyClicks(dialog.Directorio, typed);
    end();
    // Text and visibility are read only after end() has run. The rows expect an empty text after
    // cancel, Escape or close, so those endings clear the field, while every accepting ending
    // keeps the typed blanks.
    return {dialog.Directorio->text(), dialog.isVisible()};
}

TEST(DirectoryNameDialogTest, CaptionsLayoutAndFocus)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.caption.toStdString());
        const auto dialog = kind.make();
        EXPECT_EQ(dialog->windowTitle(), kind.caption);
        EXPECT_EQ(dialog->btnAceptar->text(), kind.acceptCaption);
        EXPECT_EQ(dialog->btnCancelar->text(), QStringLiteral("&Cancelar"));
        EXPECT_EQ(dialog->Label1->text(), QStringLiteral("Directorio :"));
        EXPECT_EQ(dialog->size(), QSize(451, 81));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        EXPECT_EQ(dialog->Directorio->geometry(), QRect(88, 16, 353, 19));
        EXPECT_EQ(dialog->btnAceptar->geometry(), QRect(208, 48, 113, 25));
        EXPECT_EQ(dialog->btnCancelar->geometry(), QRect(328, 48, 113, 25));
        EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(128, 0, 0));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // Showing the dialog puts focus on the name field; Tab then moves to accept, then to
        // cancel.
        EXPECT_EQ(QApplication::focusWidget(), dialog->Directorio);
        EXPECT_EQ(dialog->Directorio->nextInFocusChain(), dialog->btnAceptar);
        EXPECT_EQ(dialog->btnAceptar->nextInFocusChain(), dialog->btnCancelar);
    }
}

TEST(DirectoryNameDialogTest, TheAcceptButtonAndReturnHandOverTheText)
{
    struct Row {
        const char* how;
        std::function<void(DirectoryNameDialog&)> end;
        QString text;
        bool stillShown;
    };
    // The typed name has blanks at both ends; the accepting rows expect it back untrimmed, because
    // trimming belongs to TypedName.
    const QString typed = QStringLiteral("  Mis Datos ");
    const Row rows[] = {
        {"accept button", [](DirectoryNameDialog& d) { QTest::mouseClick(d.btnAceptar, Qt::LeftButton); }, typed,
         false},
        {"cancel button", [](DirectoryNameDialog& d) { QTest::mouseClick(d.btnCancelar, Qt::LeftButton); }, QString(),
         false},
        {"Escape", [](DirectoryNameDialog& d) { QTest::keyClick(d.Directorio, Qt::Key_Escape); }, QString(), false},
        {"close box", [](DirectoryNameDialog& d) { d.close(); }, QString(), false},
        {"Enter", [](DirectoryNameDialog& d) { QTest::keyClick(d.Directorio, Qt::Key_Return); }, typed, false},
        {"keypad Enter", [](DirectoryNameDialog& d) { QTest::keyClick(d.Directorio, Qt::Key_Enter); }, typed, false},
        // On a focused button Return presses that one, as Space does.
        {"Return on the accept button",
         [](DirectoryNameDialog& d) {
             d.btnAceptar->setFocus(Qt::TabFocusReason);
             QTest::keyClick(d.btnAceptar, Qt::Key_Return);
         },
         typed, false},
        {"Return on the cancel button",
         [](DirectoryNameDialog& d) {
             d.btnCancelar->setFocus(Qt::TabFocusReason);
             QTest::keyClick(d.btnCancelar, Qt::Key_Return);
         },
         QString(), false},
    };
    for (const Kind& kind : kKinds) {
        for (const Row& row : rows) {
            SCOPED_TRACE(kind.caption.toStdString() + " / " + row.how);
            const auto dialog = kind.make();
            // A new dialog for each row, so the text and visibility left by one ending cannot leak
            // into the next.
            const Outcome outcome = TypeAndEnd(*dialog, typed, [&] { row.end(*dialog); });
            EXPECT_EQ(outcome.text, row.text);
            EXPECT_EQ(outcome.stillShown, row.stillShown);
        }
    }
}

TEST(DirectoryNameDialogTest, ReturnOnAnEmptyNameNeitherAcceptsNorCloses)
{
    for (const Kind& kind : kKinds) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(kind.caption.toStdString());
            const auto dialog = kind.make();
            bool accepted = false;
            // Counting the accepted signal shows whether Return accepted the dialog, independent
            // of whether the dialog is still visible.
            QObject::connect(dialog.get(), &QDialog::accepted, [&] { accepted = true; });
            const Outcome outcome = TypeAndEnd(*dialog, QString(), [&] { QTest::keyClick(dialog->Directorio, key); });
            EXPECT_TRUE(outcome.stillShown);
            EXPECT_FALSE(accepted);
            EXPECT_FALSE(dialog->btnAceptar->isDefault()) << "no button becomes the default";
        }
    }
}

using AskDirectoryNameTest = SubsystemFixture;

TEST_F(AskDirectoryNameTest, EachUseIsAFreshEmptyDialogOverTheWindow)
{
    QStringList seen;
    for (const char* typed : {"primero", "segundo"}) {
        // typed is captured by value because the script runs later, inside AskDirectoryName, after
        // this loop variable has gone. The recorder takes the scripts in order, one per modal run.
        recorder.modalScripts.push_back([&, typed](QDialog& dialog) {
            auto& ask = dynamic_cast<DirectoryNameDialog&>(dialog);
            // The field is read before anything is typed into it, so seen proves each dialog
            // starts empty rather than holding the previous answer.
            seen << ask.Directorio->text();
            EXPECT_EQ(ask.parentWidget(), &host.window);
            ask.Directorio->setText(QString::fromLatin1(typed));
            ask.btnAceptar->click();
        });
    }
    // The first script answers the Create question and the second answers Change; the log records
    // each dialog's caption in that order.
    EXPECT_EQ(AskDirectoryName(host, DirectoryQuestion::Create), QStringLiteral("primero"));
    EXPECT_EQ(AskDirectoryName(host, DirectoryQuestion::Change), QStringLiteral("segundo"));
    EXPECT_EQ(seen, (QStringList{QString(), QString()}));
    EXPECT_EQ(
        recorder.log,
        (QStringList{QStringLiteral("modal|Creación de Directorio"), QStringLiteral("modal|Cambio de Directorio")}));
    EXPECT_EQ(host.activations, 2) << "each dialog is shown through the window, which is activated again";
    // No DirectoryNameDialog is left among the window's children, so each dialog is destroyed
    // after its use.
    EXPECT_TRUE(host.window.findChildren<DirectoryNameDialog*>().isEmpty()) << "each dialog is gone after its use";
}

TEST(TypedNameTest, TrimsSpacesOnlyThenLowersWhenAsked)
{
    struct Row {
        QString answer;
        bool lowerCase;
        std::string name;
    };
    // Only spaces are trimmed: "\tTab " keeps its tab and loses the trailing space. Inner double
    // spaces stay, and lower-casing covers accented capitals, as in " ÁRBOL Ñ " becoming "árbol
    // ñ".
    const Row rows[] = {
        {QStringLiteral("  Nueva  "), true, "nueva"},
        {QStringLiteral("  Nueva  "), false, "Nueva"},
        {QStringLiteral("   "), true, ""},
        {QStringLiteral(" /Pub/Datos "), true, "/pub/datos"},
        {QStringLiteral("Mis  Datos"), false, "Mis  Datos"},
        {QStringLiteral(" ÁRBOL Ñ "), true, "árbol ñ"},
        {QStringLiteral("\tTab "), false, "\tTab"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TypedName(row.answer, row.lowerCase), row.name) << row.answer.toStdString();
}

}  // namespace
}  // namespace quindo::testing
