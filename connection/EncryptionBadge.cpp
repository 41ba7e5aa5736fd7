#include "connection/EncryptionBadge.h"

#include <QFontMetrics>

#include "connection/api/FtpComponent.h"

namespace quindo {

namespace {

constexpr int kSize = 12;
// Far enough from the caption's end not to touch it in any style.
constexpr int kGap = 14;
constexpr int kPollMs = 250;

}  // namespace

EncryptionBadge::EncryptionBadge(QWidget* frame, const QString& caption, const FtpComponent& ftp)
    : ClickLabel(frame), m_ftp(ftp)
{
    setObjectName(QStringLiteral("EncryptionBadge"));
    setToolTip(QStringLiteral("Conexión cifrada (TLS)"));
    const int captionWidth = QFontMetrics(frame->font()).horizontalAdvance(caption);
    setGeometry(kGap + captionWidth, 0, kSize, kSize);
    SetPicture(QStringLiteral(":/images/padlock.svg"));
    hide();
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Update(); });
    m_timer.start();
}

void EncryptionBadge::Update()
{
    setVisible(m_ftp.IsEncrypted());
}

}  // namespace quindo
