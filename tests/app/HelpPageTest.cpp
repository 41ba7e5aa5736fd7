// The help page beside the program: its sections and the program's own texts it quotes.

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include "connection/ReconnectionStatus.h"
#include "connection/SecurityTexts.h"

namespace quindo::testing {
namespace {

// Reads the page named by QUINDO_HELP_PAGE before each test, cuts it at each h2 heading that
// carries an id, and keeps each section's title and its text reduced to plain words. The tests
// compare titles and quoted phrases with those sections, some taken straight from SecurityTexts
// and kReconnecting, so the page must quote those messages word for word. They also check the
// order of the ids and the links at the top. Section holds one heading's title and the plain text
// that follows it, up to the next heading.
struct Section {
    QString title;
    QString text;  // tags dropped, blanks collapsed
};

// Strips every tag first, then decodes only &hellip; and &gt;, so any other entity stays as
// written. Example: "<p>Pulsa  <b>F5</b>&hellip;</p>" becomes "Pulsa F5…", because simplified()
// trims the text and collapses its blanks.
QString PlainText(QString html)
{
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QStringLiteral("&hellip;"), QStringLiteral("…"));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return html.simplified();
}

class HelpPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(QStringLiteral(QUINDO_HELP_PAGE));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << QUINDO_HELP_PAGE;
        page = QString::fromUtf8(file.readAll());
        // Only headings written exactly as <h2 id="..."> with no markup inside are found; capture
        // 1 is the id, capture 2 the title.
        const QRegularExpression heading(QStringLiteral("<h2 id=\"([^\"]+)\">([^<]*)</h2>"));
        QRegularExpressionMatchIterator found = heading.globalMatch(page);
        QList<QRegularExpressionMatch> headings;
        while (found.hasNext())
            headings << found.next();
        for (int i = 0; i < headings.size(); ++i) {
            const qsizetype start = headings[i].capturedEnd();
            // A section runs from the end of its heading to the start of the next heading, and the
            // last one to the end of the page. With a heading ending at 100 and the next starting
            // at 250, the text is page.mid(100, 150).
            const qsizetype end = i + 1 < headings.size() ? headings[i + 1].capturedStart() : page.size();
            // ids keeps page order for the order checks; a repeated id would appear twice there
            // but overwrite the earlier entry in sections.
            ids << headings[i].captured(1);
            sections[headings[i].captured(1)] = {headings[i].captured(2), PlainText(page.mid(start, end - start))};
        }
    }

    QString page;
    QStringList ids;
    QMap<QString, Section> sections;
};

QString DowngradeQuestionLine()
{
    // Keeps what follows the last blank line of the question, the part the help page must quote; a
    // text with no blank line is returned whole.
    return SecurityTexts::kDowngradeQuestion.split(QStringLiteral("\n\n")).last();
}

TEST_F(HelpPage, HasASectionForEachThingTheProgramDoesBeyondItsFirstVersion)
{
    struct Row {
        const char* id;
        QString title;
        QStringList quoted;
    };
    const Row rows[] = {
        {"cifrado",
         QStringLiteral("Conexiones cifradas: el candado"),
         {QStringLiteral("candado"), QStringLiteral("Conexión cifrada (TLS)"), QStringLiteral("TLS 1.2")}},
        {"certificados",
         QStringLiteral("Preguntas sobre certificados y cifrado"),
         {QStringLiteral("no es de confianza"), QStringLiteral("ha cambiado"), SecurityTexts::kCertificateQuestion,
          DowngradeQuestionLine(), SecurityTexts::kDowngradeTitle, QStringLiteral("huella SHA-256"),
          QStringLiteral("13 de diciembre de 2026 a las 19:00"), SecurityTexts::kHandshakeFailed,
          SecurityTexts::kCertificateRefused, SecurityTexts::kDowngradeRefused, SecurityTexts::kTlsTimedOut}},
        {"conocidos",
         QStringLiteral("El archivo de servidores conocidos"),
         {QStringLiteral("FtpQuindo.known"), QStringLiteral("borra FtpQuindo.known"),
          SecurityTexts::kKnownServersDamaged}},
        {"reconexion",
         QStringLiteral("Reconexión automática"),
         {kReconnecting, QStringLiteral("FTP Quindo - NO CONECTADO"), QStringLiteral("Conexión")}},
        {"teclado",
         QStringLiteral("Usar el teclado"),
         {QStringLiteral("Tab"), QStringLiteral("Espacio"), QStringLiteral("Intro"), QStringLiteral("Retroceso"),
          QStringLiteral("F5"), QStringLiteral("Supr"), QStringLiteral("F7"), QStringLiteral("F6"),
          QStringLiteral("Esc"), QStringLiteral("F1")}},
        {"archivos",
         QStringLiteral("Dónde se guardan los archivos"),
         {QStringLiteral("FtpQuindo.ini"), QStringLiteral("FtpQuindo.known"), QStringLiteral("junto al programa"),
          QStringLiteral("$XDG_CONFIG_HOME/ftpquindo/"), QStringLiteral("~/.config/ftpquindo/")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const QString id = QString::fromLatin1(row.id);
        // On failure the message lists every id found, so a misspelt id is easy to spot.
        ASSERT_TRUE(sections.contains(id)) << ids.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(sections[id].title, row.title);
        for (const QString& text : row.quoted)
            EXPECT_TRUE(sections[id].text.contains(text)) << text.toStdString();
    }
    // After the commands and before the messages, in the order of the list above.
    const qsizetype first = ids.indexOf(QStringLiteral("cifrado"));
    // The eight ids starting one before cifrado must be exactly these, so the newer sections sit
    // between comandos and mensajes.
    EXPECT_EQ(ids.mid(first - 1, 8),
              (QStringList{"comandos", "cifrado", "certificados", "conocidos", "reconexion", "teclado", "archivos",
                           "mensajes"}));
}

TEST_F(HelpPage, TheTopLinksLeadToEverySectionAndNowhereElse)
{
    // Greedy and dot-all, so the capture spans from the first <nav> to the last </nav>, across
    // lines.
    const QRegularExpression link(QStringLiteral("<nav>(.*)</nav>"), QRegularExpression::DotMatchesEverythingOption);
    const QString nav = link.match(page).captured(1);
    QStringList targets;
    QRegularExpressionMatchIterator found = QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(nav);
    while (found.hasNext())
        targets << found.next().captured(1);
    // Equal lists mean each section has one link, in page order, and no link points anywhere else.
    EXPECT_EQ(targets, ids);
}

TEST_F(HelpPage, ForgettingTheDataNamesBothFiles)
{
    // A missing conectar section reads as an empty text through operator[], so the check fails
    // instead of crashing.
    EXPECT_TRUE(sections[QStringLiteral("conectar")].text.contains(
        QStringLiteral("Para olvidar los datos basta con borrar FtpQuindo.ini; los certificados que hayas aceptado "
                       "se guardan aparte, en FtpQuindo.known")));
}

}  // namespace
}  // namespace quindo::testing
