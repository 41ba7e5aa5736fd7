// The window's side of encrypted sessions: the Spanish questions asked through
// the platform, the refusal messages, and the padlock beside the frame's caption.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QGroupBox>
#include <QTest>

#include "connection/EncryptionBadge.h"
#include "connection/SecurityPrompts.h"
#include "connection/api/FtpErrorCodes.h"
#include "connection/api/KnownServersNotice.h"
#include "connection/engine/FtpClient.h"
#include "connection/engine/KnownServers.h"
#include "core/FileControl.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/VsftpdServer.h"
#include "tests/widgets/PlatformRecorder.h"

namespace quindo::testing {
namespace {

using namespace std::chrono_literals;

// Bounds every wait the engine makes at ten seconds and sets the hook interval to 5 ms, so a
// server that stalls or misbehaves ends a test quickly.
engine::FtpSettings QuickSettings()
{
    engine::FtpSettings settings;
    settings.connectTimeout = settings.replyTimeout = settings.dataIdleTimeout = settings.abortTimeout = 10s;
    settings.hookInterval = 5ms;
    return settings;
}

// A client as the program sets it up, with its questions installed.
struct Client {
    // Builds the client with the short settings. It aims it at the local server, records errors
    // into lastError, lets Qt deliver events while the engine's blocking calls run, points it at
    // the test's own known-servers file, and installs the program's questions last.
    explicit Client(std::uint16_t port, const std::string& user, const std::string& password,
                    const std::string& knownFile)
        : ftp(QuickSettings())
    {
        ftp.ServerHost = "127.0.0.1";
        ftp.ServerPort = port;
        ftp.LoginUser = user;
        ftp.LoginPassword = password;
        // Only the code of the most recent error is kept; its texts are ignored, and 0 means no
        // error was reported.
        ftp.OnFtpError = [this](std::int16_t code, const std::string&, const std::string&) { lastError = code; };
        // Pumping events here is what lets the padlock and the recorded message boxes act while
        // Connect or Disconnect is still running.
        ftp.setEventHook([] { QCoreApplication::processEvents(); });
        ftp.setKnownServersFile(knownFile);
        InstallSecurityPrompts(ftp);
    }

    engine::FtpClient ftp;
    std::int16_t lastError = 0;
};

// True only when CI is exactly "true"; the tests then turn a missing vsftpd into a failure instead
// of a skip.
bool RunningInCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The recorder captures every message the platform is asked to show and hands out the queued
// answers; each test gets a fresh settings folder.
class SecurityPrompts : public ::testing::Test {
protected:
    PlatformRecorder recorder;
    TempDir settings{"quindo-settings"};
    // Declared after settings, so that folder already exists when this path is built from it.
    std::string known = (settings.path() / "FtpQuindo.known").string();
};

TEST_F(SecurityPrompts, ACertificateQuestionShowsTheCertificateAndYesConnectsWithThePadlock)
{
    TempDir remote("quindo-served");
    VsftpdServer server(remote.path(), "localhost");
    if (!server.unavailableReason().empty() && RunningInCi())
        FAIL() << server.unavailableReason();
    if (!server.unavailableReason().empty())
        GTEST_SKIP() << server.unavailableReason();

    // The frame owns the badge through Qt's parent link, so the raw new below is freed with the
    // frame.
    QGroupBox frame(QStringLiteral("Servidor de FTP"));
    Client client(server.port(), VsftpdServer::User, VsftpdServer::Password, known);
    auto* badge = new EncryptionBadge(&frame, frame.title(), client.ftp);
    frame.show();

    // Queued before Connect because the certificate question is asked from inside that call.
    recorder.answers.push_back(MessageAnswer::Yes);
    ASSERT_TRUE(client.ftp.Connect());
    ASSERT_TRUE(client.ftp.IsConnected()) << client.lastError;
    const QStringList asked = recorder.Messages(QStringLiteral("question-no"));
    ASSERT_EQ(asked.size(), 1);
    // The Yes is expected to have stored this host and port in the known-servers file; the
    // question must quote that same stored fingerprint.
    const auto fingerprint = engine::KnownServers(known).find("127.0.0.1", server.port())->certificate;
    for (const QString& part :
         {QStringLiteral("Huella SHA-256:"), QString::fromStdString(fingerprint),
          QStringLiteral("Titular: CN=localhost"), QStringLiteral("Válido desde el "), QStringLiteral("\nhasta el "),
          QStringLiteral(" a las "), QStringLiteral("es un certificado autofirmado"),
          QStringLiteral("¿ Seguro que quieres confiar en este certificado para este servidor ?")}) {
        EXPECT_TRUE(asked.front().contains(part)) << part.toStdString() << "\n" << asked.front().toStdString();
    }

    // Polls for up to 200 × 10 ms = 2 s, since the badge may change only once further events have
    // been delivered after Connect returns.
    for (int i = 0; i < 200 && !badge->isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(badge->isVisible()) << "the padlock shows while the session is encrypted";
    client.ftp.Disconnect();
    // Same bound for the padlock to disappear once the session has ended.
    for (int i = 0; i < 200 && badge->isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(badge->isVisible());
}

// No answer is queued here, and the test expects the connection to end refused as a downgrade
// rather than go on in the clear.
TEST_F(SecurityPrompts, ARememberedServerWithoutTlsAsksWithNoAsTheSafeAnswer)
{
    ScriptedFtpServer server;
    ASSERT_TRUE(engine::KnownServers(known).rememberTls("127.0.0.1", server.port()));
    Client client(server.port(), "alice", "secret", known);
    EXPECT_TRUE(client.ftp.Connect());
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(client.lastError, FtpError::DowngradeRefused);
    const QStringList asked = recorder.Messages(QStringLiteral("question-no"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().contains(QStringLiteral("El servidor ya no ofrece cifrado")))
        << asked.front().toStdString();
    // The question must end with exactly this line, after a blank line.
    EXPECT_TRUE(asked.front().endsWith(QStringLiteral("\n\n¿ Seguro que quieres continuar sin cifrado ?")))
        << asked.front().toStdString();
}

// The damaged line may have been this server's: without TLS the user is
// asked before the login, and No is the safe answer.
TEST_F(SecurityPrompts, ADamagedFileOfKnownServersIsAnnouncedOnceAndAskedAboutBeforeTheLogin)
{
    // The CRLF line matches no known-servers format, so the file counts as damaged.
    ScriptedFtpServer server;
    settings.write("FtpQuindo.known", "this is not a line of the file\r\n");
    Client client(server.port(), "alice", "secret", known);
    EXPECT_TRUE(client.ftp.Connect());
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(client.lastError, FtpError::DowngradeRefused);
    // One notice announces the damaged file and one question asks about going on unencrypted.
    EXPECT_EQ(recorder.Messages(QStringLiteral("exclamation")).size(), 1);
    EXPECT_EQ(recorder.Messages(QStringLiteral("question-no")).size(), 1);
    // Only FEAT and AUTH TLS reach the server, so no USER or PASS was sent: the refusal came
    // before the login.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"FEAT", "AUTH TLS"}));
}

// A server that takes AUTH TLS and then fails the handshake was never reached with TLS: the
// question says what happened, not that it dropped an encryption it once had.
TEST_F(SecurityPrompts, AServerThatBreaksTlsAfter234IsAskedAboutInItsOwnWords)
{
    ScriptedFtpServer server;
    // Two AUTH rules, each used at most once: the first replies 234, the other closes the
    // connection.
    server.add({.verb = "AUTH", .times = 1, .text = "234 Proceed."});
    server.add({.verb = "AUTH", .times = 1, .action = FaultRule::Close});
    Client client(server.port(), "alice", "secret", known);
    EXPECT_TRUE(client.ftp.Connect());
    EXPECT_FALSE(client.ftp.IsConnected());
    const QStringList asked = recorder.Messages(QStringLiteral("question-no"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().contains(QStringLiteral("El servidor 127.0.0.1:%1 acepta el cifrado (TLS) pero no ha "
                                                      "podido establecerlo")
                                           .arg(server.port())))
        << asked.front().toStdString();
    // The wording for a remembered server that dropped TLS must not appear, since this server was
    // never reached with TLS.
    EXPECT_FALSE(asked.front().contains(QStringLiteral("se usó antes"))) << asked.front().toStdString();
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"FEAT", "AUTH TLS"}));
}

// A file others can write could hold an impostor's certificate: the notice says which file and
// why, and its line of this server still asks before going on in the clear.
TEST_F(SecurityPrompts, AFileOthersCanWriteIsNamedInTheNoticeAndItsTlsLineStillAsks)
{
    ScriptedFtpServer server;
    // A tab-separated line naming this host, this port and "tls", with an empty last field.
    settings.write("FtpQuindo.known", "127.0.0.1\t" + std::to_string(server.port()) + "\ttls\t\n");
    // Making the file writable by everyone is the whole premise, so the test stops if chmod fails.
    ASSERT_EQ(::chmod(known.c_str(), 0666), 0);
    Client client(server.port(), "alice", "secret", known);
    EXPECT_TRUE(client.ftp.Connect());
    EXPECT_FALSE(client.ftp.IsConnected());
    EXPECT_EQ(client.lastError, FtpError::DowngradeRefused);
    EXPECT_EQ(recorder.Messages(QStringLiteral("question-no")).size(), 1);
    const QStringList notices = recorder.Messages(QStringLiteral("exclamation"));
    ASSERT_EQ(notices.size(), 1);
    // The expected suffix begins with '|', so the notice text must follow that character in the
    // recorded entry, and the path is quoted as given.
    const QString expected = QStringLiteral("|No se confía en el archivo de servidores conocidos (%1): otros usuarios "
                                            "pueden modificarlo. Se preguntará por cada certificado que el sistema no "
                                            "reconozca y las respuestas no se guardarán; los servidores con los que ya "
                                            "se usó cifrado lo siguen exigiendo.")
                                 .arg(QString::fromStdString(known));
    EXPECT_TRUE(notices.front().endsWith(expected)) << notices.front().toStdString();
}

// Each notice is assembled as the engine's parts would join: subject, path, a space, the words for
// the file's control, then the closing text. The Spanish text must name the path and the matching
// reason.
TEST(SecurityNotices, SayWhichFileIsNotTrustedAndWhy)
{
    struct Row {
        std::string_view subject;
        FileControl control;
        QString reason;
    };
    // Two subjects (the file, its folder) times three kinds of control give the six rows.
    const Row rows[] = {
        {kKnownServersNotTrustedFile, FileControl::OtherOwner, QStringLiteral("pertenece a otro usuario")},
        {kKnownServersNotTrustedFile, FileControl::OthersCanWrite, QStringLiteral("otros usuarios pueden modificarlo")},
        {kKnownServersNotTrustedFile, FileControl::Unknown,
         QStringLiteral("no se ha podido comprobar quién puede modificarlo")},
        {kKnownServersNotTrustedFolder, FileControl::OtherOwner, QStringLiteral("su carpeta pertenece a otro usuario")},
        {kKnownServersNotTrustedFolder, FileControl::OthersCanWrite,
         QStringLiteral("otros usuarios pueden modificar su carpeta")},
        {kKnownServersNotTrustedFolder, FileControl::Unknown,
         QStringLiteral("no se ha podido comprobar quién puede modificar su carpeta")},
    };
    // A path may hold the words of another reason.
    const std::string path = "/home/ana/can be written by other users/Configuración/FtpQuindo.known";
    for (const Row& row : rows) {
        const std::string notice =
            std::string(row.subject) + path + " " + ControlWords(row.control) + std::string(kKnownServersNotTrustedEnd);
        const QString text = SecurityNoticeText(notice);
        // The path goes through fromUtf8, so the non-ASCII folder name must come back unchanged
        // inside the parentheses.
        EXPECT_TRUE(text.startsWith(QStringLiteral("No se confía en el archivo de servidores conocidos (")
                                    + QString::fromUtf8(path) + QStringLiteral("): ") + row.reason + '.'))
            << notice << "\n"
            << text.toStdString();
    }
    // A notice of damaged lines becomes one fixed sentence that carries neither the path nor the
    // count.
    EXPECT_EQ(SecurityNoticeText("the file of known servers /x holds 2 damaged line(s); they are kept but not trusted"),
              QStringLiteral("El archivo de servidores conocidos está dañado o no se puede escribir; se ha ignorado "
                             "la parte dañada."));
}

// OpenSSL keeps only the last problem it finds, and it checks the name after
// the chain: a self-signed certificate for another name must still be called self-signed.
TEST_F(SecurityPrompts, ASelfSignedCertificateIsCalledSoWhateverElseIsWrongWithIt)
{
    struct Row {
        const char* name;  // the certificate's; the client asks for 127.0.0.1
        QString problem;
    };
    const QString selfSigned =
        QStringLiteral("es un certificado autofirmado (no lo firma nadie en quien confíe el sistema)");
    // For "localhost" only the self-signed problem is expected; for another name the name problem
    // is added after " y ".
    const Row rows[] = {
        {"localhost", selfSigned + QStringLiteral(".")},
        {"otro.example", selfSigned + QStringLiteral(" y está emitido para otro nombre.")},
    };
    for (const Row& row : rows) {
        // Labels any failure with the row's name; a skip or FAIL inside the loop ends the whole
        // test, not just the row.
        SCOPED_TRACE(row.name);
        TempDir remote("quindo-served");
        VsftpdServer server(remote.path(), row.name);
        if (!server.unavailableReason().empty() && RunningInCi())
            FAIL() << server.unavailableReason();
        if (!server.unavailableReason().empty())
            GTEST_SKIP() << server.unavailableReason();
        Client client(server.port(), VsftpdServer::User, VsftpdServer::Password, known);
        // Clearing the log makes Messages count only this row's question; the queued No refuses
        // the certificate.
        recorder.log.clear();
        recorder.answers.push_back(MessageAnswer::No);
        client.ftp.Connect();
        EXPECT_EQ(client.lastError, FtpError::CertificateRefused);
        const QStringList asked = recorder.Messages(QStringLiteral("question-no"));
        ASSERT_EQ(asked.size(), 1);
        // The port fills %1 and the row's problem fills %2; the problem must end the first line of
        // the question.
        const QString opening = QStringLiteral("El certificado del servidor 127.0.0.1:%1 no es de confianza: %2\n")
                                    .arg(server.port())
                                    .arg(row.problem);
        EXPECT_TRUE(asked.front().contains(opening)) << asked.front().toStdString();
    }
}

TEST(CertificateProblems, EachProblemFoundIsSaid)
{
    struct Row {
        const char* words;  // OpenSSL's, for the last problem found
        bool selfSigned;
        QString said;
    };
    const QString selfSigned =
        QStringLiteral("es un certificado autofirmado (no lo firma nadie en quien confíe el sistema)");
    // The self-signed words are said when OpenSSL's words say so or the flag does, and any other
    // problem is joined after " y ". Both mismatch kinds map to the same other-name phrase, and an
    // unknown issuer is said as not verifiable. No period is added here; the question adds it.
    const Row rows[] = {
        {"self-signed certificate", false, selfSigned},
        {"self signed certificate in certificate chain", true, selfSigned},
        {"IP address mismatch", true, selfSigned + QStringLiteral(" y está emitido para otro nombre")},
        {"hostname mismatch", false, QStringLiteral("está emitido para otro nombre")},
        {"certificate has expired", true, selfSigned + QStringLiteral(" y está caducado o aún no es válido")},
        {"unable to get local issuer certificate", false, QStringLiteral("no se ha podido verificar")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CertificateProblemText(row.words, row.selfSigned), row.said) << row.words;
}

// Madrid's rule, written out so that no time-zone database is needed.
class CertificateDates : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_before = qgetenv("TZ");
        // POSIX rule: UTC+1 in winter and UTC+2 in summer, switching on the last Sunday of March
        // and at 03:00 on the last Sunday of October.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        // tzset makes the C library read the new TZ before any conversion in the test.
        tzset();
    }
    void TearDown() override
    {
        // A null value means TZ was unset before, which differs from a TZ set to an empty string,
        // so it is removed rather than set empty.
        if (m_before.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_before);
        tzset();
    }

private:
    QByteArray m_before;
};

TEST_F(CertificateDates, AreShownAsASpanishUserReadsThemInLocalTime)
{
    struct Row {
        const char* given;
        QString shown;
    };
    // 18:00 UTC in December is 19:00 at UTC+1, while 22:30 UTC on 1 July is 00:30 on 2 July at
    // UTC+2. A "?", an impossible date, or a time without "UTC" comes back untouched, and an empty
    // input gives a null QString.
    const Row rows[] = {
        {"2026-12-13 18:00 UTC", QStringLiteral("13 de diciembre de 2026 a las 19:00")},
        {"2026-07-01 22:30 UTC", QStringLiteral("2 de julio de 2026 a las 00:30")},
        {"2049-01-09 07:05 UTC", QStringLiteral("9 de enero de 2049 a las 08:05")},
        {"?", QStringLiteral("?")},
        {"2026-02-30 10:00 UTC", QStringLiteral("2026-02-30 10:00 UTC")},
        {"2026-12-13 18:00", QStringLiteral("2026-12-13 18:00")},
        {"", QString()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CertificateDateText(row.given), row.shown) << row.given;
}

TEST(TlsRefusals, EachCodeHasItsOwnMessageAndOtherCodesNone)
{
    std::set<QString> messages;
    // The four TLS failure codes must each yield a message, and the set of four entries proves
    // that the messages are all different.
    for (const std::int16_t code : {FtpError::TlsHandshakeFailed, FtpError::CertificateRefused,
                                    FtpError::DowngradeRefused, FtpError::TlsTimedOut}) {
        const QString message = TlsRefusalMessage(code);
        EXPECT_FALSE(message.isEmpty()) << code;
        messages.insert(message);
    }
    EXPECT_EQ(messages.size(), 4u);
    // A plain time-out is not a TLS refusal and gets no message from this function.
    EXPECT_TRUE(TlsRefusalMessage(FtpError::TimedOut).isEmpty());
}

}  // namespace
}  // namespace quindo::testing
