/*
 * Turns the FTP component's security events into Spanish message boxes and texts.
 * InstallSecurityPrompts sets four callbacks on the component. The certificate, downgrade and
 * broken-TLS questions each return true only when the user answers Yes in a box whose default is
 * No, and notices go to an exclamation box. The certificate text is assembled from
 * CertificateProblemText and CertificateDateText. Notices are matched by SecurityNoticeText
 * against the known-servers notice pieces, and TlsRefusalMessage maps the refusal codes to
 * messages.
 */
#include "connection/SecurityPrompts.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include "connection/SecurityTexts.h"
#include "connection/api/FtpErrorCodes.h"
#include "connection/api/KnownServersNotice.h"
#include "core/FileControl.h"
#include "ui/Platform.h"

namespace quindo {

namespace {

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The reason of a notice that reads subject, path, the words of control, end; empty for another notice.
QString ReasonOf(std::string_view notice, std::string_view subject, FileControl control, std::string& path)
{
    // The tail is a space, the control's words and the common ending; the path is whatever lies
    // between subject and tail.
    const std::string tail = std::string(" ") + ControlWords(control) + std::string(kKnownServersNotTrustedEnd);
    // The size check keeps the substr length below from underflowing when subject and tail would
    // overlap.
    if (notice.size() < subject.size() + tail.size() || !notice.starts_with(subject) || !notice.ends_with(tail))
        return {};
    path = notice.substr(subject.size(), notice.size() - subject.size() - tail.size());
    const bool folder = subject == kKnownServersNotTrustedFolder;
    switch (control) {
    case FileControl::OtherOwner: return folder ? SecurityTexts::kFolderOfOtherUser : SecurityTexts::kFileOfOtherUser;
    case FileControl::OthersCanWrite:
        return folder ? SecurityTexts::kFolderOthersCanWrite : SecurityTexts::kFileOthersCanWrite;
    // Only Unknown reaches here from SecurityNoticeText, which tries just these three controls.
    default: return folder ? SecurityTexts::kFolderUnknown : SecurityTexts::kFileUnknown;
    }
}

}  // namespace

QString SecurityNoticeText(const std::string& notice)
{
    // Each of the six subject and control pairs is tried in turn; the first with a non-empty
    // reason gives the message.
    for (const std::string_view subject : {kKnownServersNotTrustedFolder, kKnownServersNotTrustedFile}) {
        for (const FileControl control : {FileControl::OtherOwner, FileControl::OthersCanWrite, FileControl::Unknown}) {
            std::string path;
            if (const QString reason = ReasonOf(notice, subject, control, path); !reason.isEmpty())
                return SecurityTexts::kKnownServersNotTrusted.arg(QFile::decodeName(QByteArray::fromStdString(path)),
                                                                  reason);
        }
    }
    // A notice matching no pair is taken as the damaged or unwritable file notice.
    return SecurityTexts::kKnownServersDamaged;
}

QString CertificateProblemText(const std::string& problem, bool selfSigned)
{
    // Plain substring search in OpenSSL's text, case-sensitive.
    const auto says = [&problem](const char* words) { return problem.find(words) != std::string::npos; };
    QStringList problems;
    // The checks are independent, so a self-signed certificate named for another host yields both
    // reasons joined by " y ". The selfSigned flag adds the self-signed reason even when OpenSSL's
    // words name only a later problem.
    if (selfSigned || says("self-signed") || says("self signed"))
        problems << SecurityTexts::kProblemSelfSigned + SecurityTexts::kProblemSelfSignedWhy;
    if (says("mismatch"))
        problems << SecurityTexts::kProblemOtherName;
    if (says("expired") || says("not yet valid"))
        problems << SecurityTexts::kProblemExpired;
    // Text naming none of the known problems still yields a reason, so the sentence never ends at
    // a colon.
    if (problems.isEmpty())
        problems << SecurityTexts::kProblemUnknown;
    return problems.join(SecurityTexts::kProblemAnd);
}

QString CertificateDateText(const std::string& utc)
{
    const QString text = Text(utc);
    // "2026-12-13 18:00 UTC" splits into three parts: a date, a time and the zone word.
    const QStringList parts = text.split(QLatin1Char(' '));
    // Anything not of exactly that shape is returned unchanged rather than misread.
    if (parts.size() != 3 || parts[2] != QLatin1String("UTC"))
        return text;
    const QDate date = QDate::fromString(parts[0], QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(parts[1], QStringLiteral("HH:mm"));
    if (!date.isValid() || !time.isValid())
        return text;
    // The parsed moment is taken as UTC and moved to the user's zone; one hour ahead, the example
    // becomes "13 de diciembre de 2026 a las 19:00".
    const QDateTime local = QDateTime(date, time, Qt::UTC).toLocalTime();
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(local, SecurityTexts::kCertificateDateFormat);
}

void InstallSecurityPrompts(FtpComponent& ftp)
{
    ftp.OnCertificateQuestion = [](const CertificateQuestion& question) {
        const ServerCertificate& cert = question.certificate;
        const QString opening =
            question.changed ? SecurityTexts::kCertificateChanged : SecurityTexts::kCertificateUntrusted;
        const QString text =
            opening.arg(Text(question.server), CertificateProblemText(question.problem, cert.selfSigned))
            + QStringLiteral("\n\n")
            + SecurityTexts::kCertificateDetails.arg(Text(cert.sha256), Text(cert.subject), Text(cert.issuer),
                                                     CertificateDateText(cert.notBefore),
                                                     CertificateDateText(cert.notAfter))
            + QStringLiteral("\n\n") + SecurityTexts::kCertificateQuestion;
        // With No as the default, Enter or closing the box refuses the certificate.
        return platform().AskDefaultNo(text, SecurityTexts::kCertificateTitle) == MessageAnswer::Yes;
    };
    ftp.OnDowngradeQuestion = [](const std::string& server) {
        return platform().AskDefaultNo(SecurityTexts::kDowngradeQuestion.arg(Text(server)),
                                       SecurityTexts::kDowngradeTitle)
            == MessageAnswer::Yes;
    };
    // Shares the downgrade title, since both questions ask whether to continue without encryption.
    ftp.OnBrokenTlsQuestion = [](const std::string& server) {
        return platform().AskDefaultNo(SecurityTexts::kBrokenTlsQuestion.arg(Text(server)),
                                       SecurityTexts::kDowngradeTitle)
            == MessageAnswer::Yes;
    };
    ftp.OnSecurityNotice = [](const std::string& notice) {
        platform().ShowMessage(MessageIcon::Exclamation, SecurityNoticeText(notice), kAppTitle);
    };
}

QString TlsRefusalMessage(std::int16_t code)
{
    switch (code) {
    case FtpError::TlsHandshakeFailed: return SecurityTexts::kHandshakeFailed;
    case FtpError::CertificateRefused: return SecurityTexts::kCertificateRefused;
    case FtpError::DowngradeRefused: return SecurityTexts::kDowngradeRefused;
    case FtpError::TlsTimedOut: return SecurityTexts::kTlsTimedOut;
    // Codes other than these four give an empty string.
    default: return {};
    }
}

}  // namespace quindo
