#include "connection/EncryptionBadge.h"

#include <QAbstractEventDispatcher>
#include <QFontMetrics>

#include "connection/api/FtpComponent.h"

namespace quindo {

namespace {

constexpr int kSize = 12;
// Far enough from the caption's end not to touch it in any style.
constexpr int kGap = 14;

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
    // The session's state changes only inside a component call, which runs
    // from the window's event loop or lets it run: a look each time the loop
    // has run sees every change, and an idle program is never woken for it
    // (a timer did, four times a second).
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, &EncryptionBadge::Update);
}

void EncryptionBadge::Update()
{
    setVisible(m_ftp.IsEncrypted());
}

}  // namespace quindo
