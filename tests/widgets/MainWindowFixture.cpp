/*
 * Builds and rebuilds the main window for each test. Every MakeWindow overload ends in the one
 * that takes a generic component: it destroys the old window, nulls `ftp` and makes a new Main
 * with the fixture's first-activation mode. The FakeFtp overload sets `ftp` again once the window
 * exists. ScriptLogin queues a recorder script that fills and accepts the next login dialog.
 */
#include "tests/widgets/MainWindowFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "connection/FTPLogin.h"

namespace quindo::testing {

MainWindowFixture::MainWindowFixture(Main::FirstActivation first) : firstActivation(first)
{
    MakeWindow();
}

void MainWindowFixture::TearDown()
{
    // Runs before the fixture's members are destroyed, so the window cannot reach them after they
    // are gone.
    main.reset();
}

void MainWindowFixture::MakeWindow()
{
    MakeWindow(std::make_unique<FakeFtp>());
}

void MainWindowFixture::MakeWindow(std::unique_ptr<FakeFtp> fake)
{
    // The raw pointer is taken before ownership moves into Main.
    FakeFtp* scripted = fake.get();
    MakeWindow(std::unique_ptr<FtpComponent>(std::move(fake)));
    // Set after the call, because the overload it calls nulls `ftp`.
    ftp = scripted;
}

void MainWindowFixture::MakeWindow(std::unique_ptr<FtpComponent> component)
{
    // The old window and its component go before the new ones are made, and `ftp` is nulled, so it
    // never points at a destroyed fake.
    main.reset();
    ftp = nullptr;
    main = std::make_unique<Main>(std::move(component), firstActivation);
}

void MainWindowFixture::ScriptLogin(const std::filesystem::path& programDirectory, std::uint16_t port, const char* user,
                                    const char* password)
{
    // Captured by value because the script runs later, when the login dialog opens.
    recorder.modalScripts.push_back([=](QDialog& dialog) {
        // The reference cast throws std::bad_cast when the next modal dialog is not a login
        // dialog.
        auto& login = dynamic_cast<FTPLogin&>(dialog);
        login.ProgramDirectory = QString::fromStdString(programDirectory.string());
        login.Host->setText(QStringLiteral("127.0.0.1"));
        login.UserName->setText(QString::fromLatin1(user));
        login.Password->setText(QString::fromLatin1(password));
        login.Port->setText(QString::number(port));
        login.DirRemoto->clear();
        login.OK->click();
    });
}

void MainWindowFixture::ShowWindow()
{
    main->show();
    // A window that is never exposed fails the test but lets it run on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
}

}  // namespace quindo::testing
