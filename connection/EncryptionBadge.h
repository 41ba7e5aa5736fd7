#pragma once

#include "ui/ClickLabel.h"

namespace quindo {

class FtpComponent;

// A small padlock beside a frame's caption, shown while the session is
// encrypted. It looks at the component each time the window's event loop
// has run, rather than being told, so that no window code has to remember it.
class EncryptionBadge final : public ClickLabel {
public:
    // Placed in frame's caption row, just after the caption's text.
    EncryptionBadge(QWidget* frame, const QString& caption, const FtpComponent& ftp);

private:
    void Update();

    const FtpComponent& m_ftp;
};

}  // namespace quindo
