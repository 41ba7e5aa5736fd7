// A download keeps flowing, and its progress keeps arriving, while a modal
// window runs its own event loop on top of the call (the information window
// opened mid-transfer): the engine's network work never waits for the window thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMetaObject>
#include <QTimer>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpClient.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/TempDir.h"

namespace quindo::testing {
namespace {

TEST(ModalTransfer, DownloadProgressesWhileAModalDialogRunsItsOwnLoop)
{
    constexpr std::int64_t Size = 3 << 20;
    constexpr std::int64_t Rate = 1 << 20;  // bytes per second: about three seconds of transfer
    TempDir remote{"quindo-remote"};
    TempDir local{"quindo-local"};
    std::ofstream(remote.path() / "slow.bin", std::ios::binary) << std::string(Size, 's');
    PyftpdlibServer server(remote.path(), Rate);
    if (!server.unavailableReason().empty())
        GTEST_SKIP() << server.unavailableReason();
    CurrentDirectory inLocal(local.path());

    engine::FtpClient ftp;
    ftp.setEventHook([] { QCoreApplication::processEvents(); });
    ftp.setEventPoster([](std::function<void()> event) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(event), Qt::QueuedConnection);
    });
    ftp.ServerHost = "127.0.0.1";
    ftp.ServerPort = server.port();
    ftp.LoginUser = PyftpdlibServer::User;
    ftp.LoginPassword = PyftpdlibServer::Password;
    std::int16_t error = 0;
    ftp.OnFtpError = [&](std::int16_t code, const std::string&, const std::string&) { error = code; };
    ftp.Connect();
    ASSERT_TRUE(ftp.IsConnected());

    QDialog dialog;
    bool dialogShown = false;
    std::int64_t bytesWhenOpened = -1;
    int eventsWhileOpen = 0;
    std::int64_t bytesWhenClosed = -1;
    ftp.OnFtpProgress = [&](std::int64_t done, std::int64_t, std::int16_t percent) {
        if (dialog.isVisible()) {
            ++eventsWhileOpen;
            // Closed once the download is complete, as a user would close the window later.
            if (percent == 100) {
                bytesWhenClosed = done;
                dialog.accept();
            }
        }
        if (dialogShown || percent < 1)
            return;
        dialogShown = true;
        bytesWhenOpened = done;
        // Opened from inside the call, as a click on "Info" is handled during a transfer.
        QTimer::singleShot(0, &dialog, [&] {
            QTimer::singleShot(30000, &dialog, &QDialog::reject);  // bound: the test cannot hang
            dialog.exec();
        });
    };

    EXPECT_TRUE(ftp.GetFile("slow.bin", "slow.bin"));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(dialogShown);
    EXPECT_GT(eventsWhileOpen, 1) << "progress arrived while the modal loop ran";
    EXPECT_GE(bytesWhenClosed, bytesWhenOpened);
    EXPECT_EQ(bytesWhenClosed, Size) << "the file arrived whole while the window was open";
    EXPECT_EQ(std::filesystem::file_size(local.path() / "slow.bin"), static_cast<std::uintmax_t>(Size));
    ftp.Disconnect();
}

}  // namespace
}  // namespace quindo::testing

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
