#include "tests/widgets/MainWindowFixture.h"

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

}  // namespace quindo::testing
