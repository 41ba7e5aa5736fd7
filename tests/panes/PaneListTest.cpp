#include "panes/PaneList.h"
#include "tests/widgets/QtPrinters.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quindo {
namespace {

QStringList Texts(PaneList& list)
{
    QStringList texts;
    for (int row = 0; row < list.Count(); ++row)
        texts << list.Text(row);
    return texts;
}

// "|" in the adding order marks a point where the list is read, which merges what came before.
TEST(PaneListTest, KeepsNamesInOrderWithoutRegardToCaseWhateverTheOrderOfAdding)
{
    struct Row {
        QStringList added;
        QStringList expected;
    };
    const Row rows[] = {
        {{"b", "A", "c", "a"}, {"A", "a", "b", "c"}},
        {{"x", "x", "X"}, {"x", "x", "X"}},
        {{"leeme.txt", "Leeme.TXT", "|", "leeme.txt"}, {"leeme.txt", "Leeme.TXT", "leeme.txt"}},
        {{"m", "|", "z", "a", "|", "n", "b", "|", "y"}, {"a", "b", "m", "n", "y", "z"}},
        {{"mi fichero.txt", "mi", "mi_", "|", "Mi Fichero"}, {"mi", "Mi Fichero", "mi fichero.txt", "mi_"}},
        {{"|"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.added.join(QLatin1Char(' ')).toStdString());
        PaneList list(PaneList::Selection::Toggle);
        for (const QString& name : row.added) {
            if (name == QStringLiteral("|"))
                list.Count();
            else
                list.AddItem(name.toStdString());
        }
        EXPECT_EQ(Texts(list), row.expected);
    }
}

TEST(PaneListTest, ANameKeepsItsBytesAndIsShownDecoded)
{
    PaneList list(PaneList::Selection::Toggle);
    list.AddItem("ba\xF1o.txt");
    list.AddItem("canci\xC3\xB3n.mp3");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Text(0), QStringLiteral("baño.txt"));
    EXPECT_EQ(list.Raw(0), "ba\xF1o.txt");
    EXPECT_EQ(list.Text(1), QStringLiteral("canción.mp3"));
    EXPECT_EQ(list.Raw(1), "canci\xC3\xB3n.mp3");
}

TEST(PaneListTest, SelectionAndCurrentItemFollowTheirNamesWhenMoreArrive)
{
    PaneList list(PaneList::Selection::Toggle);
    for (const char* name : {"d", "b", "f"})
        list.AddItem(name);
    list.SetSelected(1, true);  // "d"
    list.SetSelected(2, true);  // "f"
    list.setCurrentIndex(list.model()->index(0, 0));  // "b", which toggles its selection too
    list.SetSelected(0, false);
    for (const char* name : {"e", "a", "c", "g"})
        list.AddItem(name);
    ASSERT_EQ(Texts(list), QStringList({"a", "b", "c", "d", "e", "f", "g"}));
    QStringList selected;
    for (int row = 0; row < list.Count(); ++row)
        if (list.IsSelected(row))
            selected << list.Text(row);
    EXPECT_EQ(selected, QStringList({"d", "f"}));
    EXPECT_EQ(list.CurrentText(), QStringLiteral("b"));
}

TEST(PaneListTest, ClearDropsNamesNotYetMergedToo)
{
    PaneList list(PaneList::Selection::Single);
    list.AddItem("a");
    list.Count();
    list.AddItem("b");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.AddItem("c");
    EXPECT_EQ(Texts(list), QStringList{"c"});
}

TEST(PaneListTest, ManyNamesMergedAtRandomPointsComeOutSortedAndComplete)
{
    std::mt19937 random(7);
    const std::string letters = "abcABC xyzXYZ._-";
    PaneList list(PaneList::Selection::Toggle);
    QStringList added;
    for (int i = 0; i < 3000; ++i) {
        std::string name;
        for (std::size_t length = 1 + random() % 6; length > 0; --length)
            name += letters[random() % letters.size()];
        list.AddItem(name);
        added << QString::fromStdString(name);
        if (random() % 200 == 0)
            list.Count();
        if (random() % 500 == 0)
            QCoreApplication::processEvents();
    }
    const QStringList listed = Texts(list);
    for (int row = 1; row < listed.size(); ++row)
        ASSERT_LE(listed[row - 1].toCaseFolded(), listed[row].toCaseFolded()) << row;
    QStringList sortedAdded = added;
    QStringList sortedListed = listed;
    std::sort(sortedAdded.begin(), sortedAdded.end());
    std::sort(sortedListed.begin(), sortedListed.end());
    EXPECT_EQ(sortedListed, sortedAdded);
}

}  // namespace
}  // namespace quindo
