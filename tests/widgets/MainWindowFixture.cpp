#include "tests/widgets/MainWindowFixture.h"

#include "panes/DirectoryNameDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quindo::testing {

MainWindowFixture::MainWindowFixture(Main::FirstActivation first) : firstActivation(first)
{
    MakeWindow();
}

void MainWindowFixture::TearDown()
{
    main.reset();
}

void MainWindowFixture::MakeWindow()
{
    MakeWindow(std::make_unique<FakeFtp>());
}

void MainWindowFixture::MakeWindow(std::unique_ptr<FakeFtp> fake)
{
    FakeFtp* scripted = fake.get();
    MakeWindow(std::unique_ptr<FtpComponent>(std::move(fake)));
    ftp = scripted;
}

void MainWindowFixture::MakeWindow(std::unique_ptr<FtpComponent> component)
{
    main.reset();
    ftp = nullptr;
    main = std::make_unique<Main>(std::move(component), firstActivation);
}

void MainWindowFixture::ShowWindow()
{
    main->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
}

QStringList MainWindowFixture::Names(PaneList& list)
{
    QStringList names;
    for (int row = 0; row < list.Count(); ++row)
        names << list.Text(row);
    return names;
}

QStringList MainWindowFixture::Selected(PaneList& list)
{
    QStringList selected;
    for (int row = 0; row < list.Count(); ++row)
        if (list.IsSelected(row))
            selected << list.Text(row);
    return selected;
}

int MainWindowFixture::Row(PaneList& list, const QString& text)
{
    const int row = static_cast<int>(Names(list).indexOf(text));
    EXPECT_GE(row, 0) << text.toStdString();
    return row;
}

void MainWindowFixture::Select(PaneList& list, const QStringList& texts)
{
    for (const QString& text : texts) {
        const int row = Row(list, text);
        if (row >= 0)
            list.SetSelected(row, true);
    }
}

QPoint MainWindowFixture::PlaceOf(PaneList& list, const QString& text)
{
    return list.visualRect(list.model()->index(Row(list, text), 0)).center();
}

void MainWindowFixture::Click(PaneList& list, const QString& text)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, PlaceOf(list, text));
}

void MainWindowFixture::DoubleClick(PaneList& list, const QString& text)
{
    // The first click of a double-click selects the entry.
    const QPoint place = PlaceOf(list, text);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, place);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, place);
}

QStringList MainWindowFixture::Calls() const
{
    QStringList calls;
    for (const std::string& call : ftp->calls)
        calls << QString::fromStdString(call);
    return calls;
}

QStringList MainWindowFixture::Operations() const
{
    QStringList operations;
    for (const std::string& call : ftp->calls) {
        if (call.starts_with("OpenListing"))
            operations << QStringLiteral("list");
        else if (call != "CloseListing")
            operations << QString::fromStdString(call);
    }
    return operations;
}

void MainWindowFixture::Answer(const QString& typed)
{
    recorder.modalScripts.push_back([typed](QDialog& dialog) {
        auto& ask = dynamic_cast<DirectoryNameDialog&>(dialog);
        ask.Directorio->setText(typed);
        (typed.isEmpty() ? ask.btnCancelar : ask.btnAceptar)->click();
    });
}

}  // namespace quindo::testing
