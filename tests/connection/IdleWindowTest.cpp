#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/Main.h"
#include "connection/SecurityPrompts.h"
#include "connection/engine/FtpClient.h"
#include "panes/PaneList.h"
#include "tests/support/PyftpdlibServer.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/MainWindowFixture.h"
#include "ui/ClickLabel.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kServerIdleSeconds = 2;

// Counts the timer events the application delivers, by their receiver's class (and a QTimer's interval).
class TimerEventCount : public QObject {
public:
    TimerEventCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEventCount() override { QCoreApplication::instance()->removeEventFilter(this); }

    std::map<std::string, int> byReceiver;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        std::string receiver = watched->metaObject()->className();
        if (const auto* timer = qobject_cast<QTimer*>(watched))
            receiver += " every " + std::to_string(timer->interval()) + " ms";
        ++byReceiver[receiver];
        return false;
    }
};

// The program connected over TLS and left alone: nothing in the window runs
// on a timer, and the padlock still follows the session through its being
// closed by the server, healed, and lost for good.
class IdleWindowTest : public MainWindowFixture {
protected:
    IdleWindowTest()
        : MainWindowFixture(Main::FirstActivation::OpensConnection), programDirectory("quindo-program"),
          here(programDirectory.path())
    {
        served.write("leeme.txt", "hola\n");
        fs::create_directory(served.path() / "pub");
    }

    void SetUp() override
    {
        const SelfSignedCertificate made(certificateDir.path(), "localhost", "DNS:localhost,IP:127.0.0.1");
        if (!made.unavailableReason.empty())
            GTEST_SKIP() << made.unavailableReason;
        server = std::make_unique<PyftpdlibServer>(served.path(), 0, made.certificate, made.key, kServerIdleSeconds);
        if (!server->unavailableReason().empty())
            GTEST_SKIP() << server->unavailableReason();
        auto client = std::make_unique<engine::FtpClient>();
        client->setEventHook([] { QCoreApplication::processEvents(); });
        client->setKnownServersFile((programDirectory.path() / "FtpQuindo.known").string());
        InstallSecurityPrompts(*client);
        MakeWindow(std::move(client));
    }

    void LogInAndShow()
    {
        ScriptLogin(programDirectory.path(), server->port(), PyftpdlibServer::User, PyftpdlibServer::Password);
        // The server's certificate is its own: trusted when asked.
        recorder.answers.push_back(MessageAnswer::Yes);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        QCoreApplication::processEvents();
        ASSERT_TRUE(main->FTP().IsConnected()) << recorder.log.join('\n').toStdString();
        ASSERT_TRUE(main->FTP().IsEncrypted());
    }

    ClickLabel& Padlock() { return *main->Remote->findChild<ClickLabel*>(QStringLiteral("EncryptionBadge")); }

    TempDir served{"quindo-served"};
    TempDir certificateDir{"quindo-certificate"};
    TempDir programDirectory;
    CurrentDirectory here;
    std::unique_ptr<PyftpdlibServer> server;
};

TEST_F(IdleWindowTest, NothingRunsOnATimerWhileIdleAndThePadlockFollowsTheSession)
{
    LogInAndShow();
    EXPECT_TRUE(Padlock().isVisible()) << "the padlock shows as soon as the encrypted session is open";

    // Idle past the server's time-out: it closes the session meanwhile. A
    // repaint held back at the end of the login has had its frame before.
    QTest::qWait(100);
    {
        TimerEventCount timers;
        QTest::qWait((kServerIdleSeconds + 1) * 1000);
        std::string fired;
        for (const auto& [receiver, count] : timers.byReceiver)
            fired += receiver + ": " + std::to_string(count) + "\n";
        EXPECT_TRUE(fired.empty()) << fired;
    }

    // The next action heals the session, encrypted again.
    DoubleClick(*main->RemoteDirectories, "pub");
    EXPECT_EQ(main->RemotePWD->text(), QStringLiteral("/pub"));
    ASSERT_TRUE(main->FTP().IsEncrypted());
    EXPECT_TRUE(Padlock().isVisible());
}

}  // namespace
}  // namespace quindo::testing
