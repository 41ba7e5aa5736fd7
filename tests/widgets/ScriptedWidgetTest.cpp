/*
 * Turns the scripted component's call record into QStringLists for assertions and queues answers
 * for directory-name dialogs. Calls and Operations dereference `ftp`, so a derived fixture must
 * set it first.
 */
#include "tests/widgets/ScriptedWidgetTest.h"

#include <QLineEdit>
#include <QPushButton>

#include "panes/DirectoryNameDialog.h"

namespace quindo::testing {

QStringList ScriptedWidgetTest::Calls() const
{
    QStringList calls;
    // `ftp` must not be null here; it is null after MainWindowFixture gets a real component.
    for (const std::string& call : ftp->calls)
        calls << QString::fromStdString(call);
    return calls;
}

QStringList ScriptedWidgetTest::Operations() const
{
    QStringList operations;
    for (const std::string& call : ftp->calls) {
        // For example, the calls "OpenListing...", "CloseListing", "ChangeDirectory|pub" read as
        // "list", "ChangeDirectory|pub".
        if (call.starts_with("OpenListing"))
            operations << QStringLiteral("list");
        else if (call != "CloseListing")
            operations << QString::fromStdString(call);
    }
    return operations;
}

void ScriptedWidgetTest::Answer(const QString& typed)
{
    recorder.modalScripts.push_back([typed](QDialog& dialog) {
        // The cast throws std::bad_cast when the next modal dialog is a different kind.
        auto& ask = dynamic_cast<DirectoryNameDialog&>(dialog);
        ask.Directorio->setText(typed);
        (typed.isEmpty() ? ask.btnCancelar : ask.btnAceptar)->click();
    });
}

}  // namespace quindo::testing
