#pragma once

class QPushButton;

namespace quindo {

// A button that is no dialog's default ignores Return even while it holds
// the focus; the platform's buttons press on it then, as on Space. Makes this
// one do so without becoming the default, so that Return in a text box of the
// dialog still does nothing.
void PressOnReturn(QPushButton& button);

}  // namespace quindo
