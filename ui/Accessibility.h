#pragma once

#include <QAccessible>
#include <QString>

class QComboBox;
class QLabel;
class QWidget;

namespace quindo {

// What screen readers hear of the program's own kinds of control, beyond what
// the toolkit tells from a widget's class: the clickable pictures are buttons
// with a press action, the progress outline is a progress bar with its value,
// a captioned label speaks its caption before its text, a top-level plain
// widget is a window. Installed once; every window calls it before it is shown.
void InstallAccessibility();

// The label is read as "caption: text", or the caption alone while it is
// empty. A status line is announced as such, so that its changes are spoken.
enum class LabelKind { Plain, StatusLine };
void SetSpokenCaption(QLabel& label, const QString& caption, LabelKind kind = LabelKind::Plain);
// A drop-down list is read by its caption, its choice as the value.
void SetSpokenCaption(QComboBox& combo, const QString& caption);

// A widget that the toolkit would announce as a nameless pane: a separator line, say.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

}  // namespace quindo
