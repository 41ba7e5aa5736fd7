#pragma once

#include <QString>
#include <QStringList>

namespace quindo {
class PaneList;
}

namespace quindo::testing {

// The entries of a pane list as shown, in order.
QStringList Names(PaneList& list);
// The row showing `text`; a failure of the test and -1 when none does.
int Row(PaneList& list, const QString& text);
// The entries of a pane list that are selected, as shown, in order.
QStringList Selected(PaneList& list);
// Selects the entries showing these texts.
void Select(PaneList& list, const QStringList& texts);
// A click, and a double-click, on the entry showing `text`, as the user makes them.
void Click(PaneList& list, const QString& text);
void DoubleClick(PaneList& list, const QString& text);

}  // namespace quindo::testing
