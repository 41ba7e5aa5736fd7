/*
 * Reads and drives a PaneList the way a user sees it, by entry text rather than by row. Row,
 * Select, Click and DoubleClick all locate an entry through Names, so each one matches the first
 * entry that shows the text.
 */
#include "tests/widgets/PaneListActions.h"

#include <gtest/gtest.h>

#include <QTest>

#include "panes/PaneList.h"

namespace quindo::testing {

namespace {

QPoint PlaceOf(PaneList& list, const QString& text)
{
    // The centre of the entry's rectangle, in viewport coordinates, which is where the mouse
    // events are sent.
    return list.visualRect(list.model()->index(Row(list, text), 0)).center();
}

}  // namespace

QStringList Names(PaneList& list)
{
    QStringList names;
    for (int row = 0; row < list.Count(); ++row)
        names << list.Text(row);
    return names;
}

QStringList Selected(PaneList& list)
{
    QStringList selected;
    for (int row = 0; row < list.Count(); ++row)
        if (list.IsSelected(row))
            selected << list.Text(row);
    return selected;
}

int Row(PaneList& list, const QString& text)
{
    // indexOf returns the first matching row, or -1 when no entry matches; the failure message
    // names the missing text.
    const int row = static_cast<int>(Names(list).indexOf(text));
    EXPECT_GE(row, 0) << text.toStdString();
    return row;
}

void Select(PaneList& list, const QStringList& texts)
{
    for (const QString& text : texts) {
        const int row = Row(list, text);
        // A missing text has already failed the test; the loop skips it and selects the rest.
        if (row >= 0)
            list.SetSelected(row, true);
    }
}

void Click(PaneList& list, const QString& text)
{
    // Sent to the viewport, because visualRect is measured in its coordinates.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, PlaceOf(list, text));
}

void DoubleClick(PaneList& list, const QString& text)
{
    // The first click of a double-click selects the entry.
    const QPoint place = PlaceOf(list, text);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, place);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, place);
}

}  // namespace quindo::testing
