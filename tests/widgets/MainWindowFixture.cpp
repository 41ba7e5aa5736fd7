#include "tests/widgets/MainWindowFixture.h"

#include <QTest>

namespace quindo::test {

MainWindowFixture::MainWindowFixture()
{
    auto fake = std::make_unique<FakeFtp>();
    ftp = fake.get();
    main = std::make_unique<Main>(std::move(fake), Main::FirstActivation::HidesFramesOnly);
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

}  // namespace quindo::test
