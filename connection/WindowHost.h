#pragma once

#include <cstdint>
#include <functional>

#include "connection/api/FtpComponent.h"

class QDialog;
class QWidget;

namespace quindo {

// What a subsystem asks of the main window it sits on. Each subsystem gets this
// and references to its own controls; the main window implements it.
class WindowHost {
public:
    virtual FtpComponent& FTP() const = 0;
    // The window itself: the parent of the program's dialogs and the holder of the caption.
    virtual QWidget& Window() = 0;

    // The last code the component's error event delivered; 0 when none came since it was cleared.
    virtual std::int16_t LastFtpError() const = 0;
    virtual void ClearLastFtpError() = 0;
    // Clears LastFtpError, makes the call and says whether it failed: by its
    // result or by a code of FtpError::FirstFailure or more raised meanwhile.
    virtual bool CallFailed(const std::function<bool()>& call) = 0;

    // The busy lock over the pane, option and connection controls; it does not nest.
    // An operation in one scope holds it with BusyLock. Inside a component call
    // the window's pending events run (the call's event hook), handlers with
    // them: one may stop the call, show progress or set the lock, but another
    // component call is refused as Busy, so a handler that may start one checks
    // a guard first (RefreshRemote's lets the running listing finish).
    virtual void SetControlsEnabled(bool enabled) = 0;
    // Shows one of the program's dialogs modally; the window is activated again afterwards.
    virtual void ShowModalWindow(QDialog& dialog) = 0;
    virtual void RefreshLocal() = 0;
    virtual void RefreshRemote() = 0;
    // Opens the help file beside the program.
    virtual void LlamaAyuda() = 0;

    // The transfer options: "Transferencia Binaria" and "Nombres en minúsculas".
    virtual bool BinaryChosen() const = 0;
    virtual bool LowerCaseNames() const = 0;

protected:
    ~WindowHost() = default;
};

}  // namespace quindo
