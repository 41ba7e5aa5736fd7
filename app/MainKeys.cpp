// The main window's keys, as two-pane file managers have them. Each acts as
// the control it stands for, and only while that control is enabled, so the
// busy lock covers the keys too.

#include "app/Main.h"
#include "panes/PaneList.h"
#include "transfers/ProgressDisplay.h"
#include "ui/ClickLabel.h"

#include <QPushButton>
#include <QShortcut>

#include <functional>

namespace quindo {

void Main::WireKeys()
{
    const auto key = [this](Qt::Key key, const std::function<void()>& action) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    const auto side = [this](auto* local, auto* remote) { return RemoteSideActive() ? remote : local; };

    key(Qt::Key_F1, [this] { LlamaAyuda(); });
    // To the other pane: from the local pane an upload, from the remote one a download.
    key(Qt::Key_F5, [this, side] { side(HaciaRemoto, HaciaLocal)->Trigger(); });
    key(Qt::Key_Delete, [this, side] { side(BorrarLocal, BorrarRemoto)->Trigger(); });
    key(Qt::Key_F7, [side, this] { side(LocalMD, RemoteMD)->click(); });
    key(Qt::Key_Backspace, [side, this] { side(LoAnterior, ReAnterior)->click(); });
    key(Qt::Key_F6, [this] {
        PaneList* other = RemoteSideActive() ? LocalFiles : RemoteFiles;
        other->setFocus(Qt::ShortcutFocusReason);
    });
    // The cancel button is shown and enabled exactly while a transfer can be stopped.
    key(Qt::Key_Escape, [this] {
        if (CancelBtn->isVisible())
            CancelBtn->Trigger();
    });
}

}  // namespace quindo
