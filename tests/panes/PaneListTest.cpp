#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCollator>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTest>

#include "panes/PaneList.h"
#include "panes/PaneListModel.h"
#include "tests/widgets/QtPrinters.h"

namespace quindo::testing {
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
    // Names that differ in case only are ordered by their bytes, whatever came first.
    const Row rows[] = {
        {{"b", "A", "c", "a"}, {"A", "a", "b", "c"}},
        {{"x", "x", "X"}, {"X", "x", "x"}},
        {{"leeme.txt", "Leeme.TXT", "|", "leeme.txt"}, {"Leeme.TXT", "leeme.txt", "leeme.txt"}},
        {{"m", "|", "z", "a", "|", "n", "b", "|", "y"}, {"a", "b", "m", "n", "y", "z"}},
        {{"mi fichero.txt", "mi", "mi_", "|", "Mi Fichero"}, {"mi", "Mi Fichero", "mi fichero.txt", "mi_"}},
        {{"|"}, {}},
        // Batches already in order, as most servers list: taken as they are,
        // first into an empty list, then between the names it holds.
        {{"a", "B", "c", "|", "A", "b", "C", "d"}, {"A", "a", "B", "b", "C", "c", "d"}},
        {{"a", "c", "|", "B", "d", "|", "e", "f"}, {"a", "B", "c", "d", "e", "f"}},
        // In order but for the last name.
        {{"a", "b", "c", "d", "A"}, {"A", "a", "b", "c", "d"}},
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

// Each row is added in the order given, once in one batch and once a name at a time.
TEST(PaneListTest, OrdersNamesAsASpanishReaderDoes)
{
    struct Row {
        std::vector<std::string> added;
        QStringList expected;
    };
    const Row rows[] = {
        {{"zorro.txt", "\xC3\x81rbol.txt"}, {"Árbol.txt", "zorro.txt"}},
        // Accented vowels with their base letter, "ñ" a letter between "n" and "o".
        {{"Zorro", "\xC3\xB1u", "\xC3\x81rbol", "abeto", "nube", "\xC3\x89xito",
          "\xC3\x91"
          "and\xC3\xBA",
          "nzz", "oso"},
         {"abeto", "Árbol", "Éxito", "nube", "nzz", "Ñandú", "ñu", "oso", "Zorro"}},
        // Blanks and punctuation before digits, digits one by one before letters.
        {{"a2", "a10", "a b", "a1", "ab", "a_b", "a-b", "a.b", "10", "9", "b 1"},
         {"10", "9", "a b", "a_b", "a-b", "a.b", "a1", "a10", "a2", "ab", "b 1"}},
        // Same letters: the unaccented name first, then the bytes decide.
        {{"arbol", "\xC3\x81rbol", "\xC3\xA1rbol", "Arbol", "ar\xC3\xA9", "are"},
         {"Arbol", "arbol", "Árbol", "árbol", "are", "aré"}},
        // A name that is not UTF-8 goes by its Windows-1252 text, as shown.
        {{"ba\xF1o.txt", "baobab", "bano.txt",
          "ba\xC3\xB1"
          "era.txt",
          "banco.txt"},
         {"banco.txt", "bano.txt", "bañera.txt", "baño.txt", "baobab"}},
        // "n" with a combining tilde is "ñ" too.
        {{"manzana",
          "man\xCC\x83"
          "ana",
          "ma\xC3\xB1"
          "ana",
          "mapa"},
         {"manzana",
          QString::fromUtf8("man\xCC\x83"
                            "ana"),
          "mañana", "mapa"}},
    };
    for (const Row& row : rows) {
        for (const bool oneByOne : {false, true}) {
            SCOPED_TRACE(row.expected.join(QLatin1Char(' ')).toStdString() + (oneByOne ? " one by one" : ""));
            PaneList list(PaneList::Selection::Toggle);
            for (const std::string& name : row.added) {
                list.AddItem(name);
                if (oneByOne)
                    list.Count();
            }
            EXPECT_EQ(Texts(list), row.expected);
        }
    }
}

// A store of names past 4 GiB would wrap 32-bit places and show other names' bytes.
TEST(PaneListTest, PlacesInTheNameStoresReachPast4GiB)
{
    const std::uint64_t offsets[] = {0, 0xFFFF'FFFFull, 0x1'0000'0000ull, 0x1'2345'6789ull, 0xFF'FFFF'FFFFull};
    for (const std::uint64_t offset : offsets) {
        const PaneListModel::Span span = PaneListModel::SpanOf(static_cast<std::size_t>(offset), 300);
        EXPECT_EQ(std::uint64_t{span.offset}, offset);
        EXPECT_EQ(std::uint64_t{span.size}, 300u);
    }
    const PaneListModel::Span longest = PaneListModel::SpanOf(0, 32767);
    EXPECT_EQ(std::uint64_t{longest.size}, 32767u);
    // Past what the packed row can hold the store refuses rather than showing another name.
    EXPECT_THROW(PaneListModel::SpanOf(0x100'0000'0000ull, 1), std::length_error);
    EXPECT_THROW(PaneListModel::SpanOf(0, 0x100'0000), std::length_error);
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
    list.SetSelected(1, true);                        // "d"
    list.SetSelected(2, true);                        // "f"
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

// Entries picked one at a time are kept as runs: a batch that unselects a
// thousand files one by one would otherwise compare a thousand ranges at every
// step. Steps are "+r" to select row r and "-r" to unselect it.
TEST(PaneListTest, SelectedNeighboursFormOneRunWhateverTheOrderOfPicking)
{
    struct Row {
        std::vector<std::string> steps;
        std::vector<int> selected;
        qsizetype runs;
    };
    const Row rows[] = {
        {{"+0", "+1", "+2", "+3", "+4", "+5", "+6", "+7"}, {0, 1, 2, 3, 4, 5, 6, 7}, 1},
        {{"+7", "+5", "+6", "+4"}, {4, 5, 6, 7}, 1},
        {{"+0", "+2", "+4"}, {0, 2, 4}, 3},
        {{"+0", "+2", "+4", "+1", "+3"}, {0, 1, 2, 3, 4}, 1},
        {{"+0", "+1", "+2", "+3", "+4", "-2"}, {0, 1, 3, 4}, 2},
        {{"+0", "+1", "+2", "+3", "-0", "-1", "-2"}, {3}, 1},
        {{"+0", "+1", "+2", "-0", "-1", "-2"}, {}, 0},
        {{"+3", "+3", "+4"}, {3, 4}, 1},
        {{"+1", "-1", "+2"}, {2}, 1},
    };
    for (const Row& row : rows) {
        std::string trace;
        for (const std::string& step : row.steps)
            trace += step + " ";
        SCOPED_TRACE(trace);
        PaneList list(PaneList::Selection::Toggle);
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
            list.AddItem(name);
        for (const std::string& step : row.steps)
            list.SetSelected(std::stoi(step.substr(1)), step[0] == '+');
        std::vector<int> selected;
        for (int r = 0; r < list.Count(); ++r)
            if (list.IsSelected(r))
                selected.push_back(r);
        EXPECT_EQ(selected, row.selected);
        EXPECT_EQ(list.selectionModel()->selection().size(), row.runs);
    }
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

// The list's own keys against ICU's Spanish collation at the strength that
// ignores case, ties broken by the bytes.
TEST(PaneListTest, ManyNamesMergedAtRandomPointsComeOutInSpanishOrderAndComplete)
{
    QCollator spanish(QLocale(QLocale::Spanish, QLocale::Spain));
    spanish.setCaseSensitivity(Qt::CaseInsensitive);
    if (spanish.compare(QStringLiteral("ñ"), QStringLiteral("nz")) <= 0
        || spanish.compare(QStringLiteral("ñ"), QStringLiteral("o")) >= 0)
        GTEST_SKIP() << "Qt was built without ICU: no Spanish collation to compare with";
    std::mt19937 random(7);
    const QString letters = QStringLiteral("abcdeilnosuzABCDEILNOSUZ _-.,;!¡?¿'\"()[]@*/\\&#%+<=>|~$€«»·–09²"
                                           "áÁàâäãåÅçÇéÉèêëíÍìîïñÑóÓòôöõøØúÚùûüÜýÿæÆœŒßðđłŁšŠžŽčřőű");
    PaneList list(PaneList::Selection::Toggle);
    std::vector<std::string> added;
    for (int i = 0; i < 3000; ++i) {
        QString name;
        for (std::size_t length = 1 + random() % 6; length > 0; --length)
            name += letters[static_cast<qsizetype>(random() % static_cast<std::size_t>(letters.size()))];
        added.push_back(name.toStdString());
        list.AddItem(added.back());
        if (random() % 200 == 0)
            list.Count();
        if (random() % 500 == 0)
            QCoreApplication::processEvents();
    }
    std::sort(added.begin(), added.end(), [&spanish](const std::string& a, const std::string& b) {
        const int order = spanish.compare(QString::fromStdString(a), QString::fromStdString(b));
        return order != 0 ? order < 0 : a < b;
    });
    ASSERT_EQ(list.Count(), static_cast<int>(added.size()));
    for (int row = 0; row < list.Count(); ++row)
        ASSERT_EQ(list.Raw(row), added[static_cast<std::size_t>(row)]) << "row " << row;
}

// A shown toggle list of five names, pressed and released with the mouse.
class PaneListMouseTest : public ::testing::Test {
protected:
    PaneListMouseTest()
    {
        for (const char* name : {"a", "b", "c", "d", "e"})
            list.AddItem(name);
        list.resize(200, 200);
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }

    QPoint Centre(int row) { return list.visualRect(list.model()->index(row, 0)).center(); }

    QStringList Selected()
    {
        QStringList selected;
        for (int row = 0; row < list.Count(); ++row)
            if (list.IsSelected(row))
                selected << list.Text(row);
        return selected;
    }

    PaneList list{PaneList::Selection::Toggle};
};

TEST_F(PaneListMouseTest, AClickTogglesTheOneEntryUnderIt)
{
    struct Row {
        const char* what;
        std::vector<int> pressed;  // the row pressed, the rows passed with the button held, the row released
        QStringList selected;
    };
    const Row rows[] = {
        {"a click", {1, 1}, {"b"}},
        {"a press moved over three entries", {0, 1, 2, 3, 3}, {"a"}},
        {"a press moved back to where it was", {2, 4, 2}, {"c"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (int r = 0; r < list.Count(); ++r)
            list.SetSelected(r, false);
        QWidget* viewport = list.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, Centre(row.pressed.front()));
        for (std::size_t step = 1; step + 1 < row.pressed.size(); ++step)
            QTest::mouseMove(viewport, Centre(row.pressed[step]));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, Centre(row.pressed.back()));
        EXPECT_EQ(Selected(), row.selected);
        EXPECT_EQ(list.CurrentText(), row.selected.front()) << "the entry pressed becomes the current one";
    }
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, Centre(2));
    EXPECT_EQ(Selected(), QStringList{}) << "a second click takes the selection back";
}

TEST_F(PaneListMouseTest, EntriesClickedOneByOneFormOneRun)
{
    // The names are merged and laid out before anyone can see them to click.
    list.Count();
    QCoreApplication::processEvents();
    for (int row : {3, 1, 2, 0})
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, Centre(row));
    EXPECT_EQ(Selected(), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(list.selectionModel()->selection().size(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, Centre(1));
    EXPECT_EQ(Selected(), QStringList({"a", "c", "d"}));
    EXPECT_EQ(list.selectionModel()->selection().size(), 2);
}

// WCAG's relative luminance and contrast ratio of two colours.
double Luminance(QColor colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PaneListTest, TheCurrentEntryOfAFocusedListStandsOutAtThreeToOne)
{
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        PaneList list(PaneList::Selection::Toggle);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            list.AddItem(name);
        ASSERT_EQ(list.Count(), 3);
        list.resize(200, 120);
        list.show();
        list.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
        list.setFocus();
        const QModelIndex current = list.model()->index(1, 0);
        list.selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        list.SetSelected(1, selected);
        const QImage shot = list.viewport()->grab().toImage();
        const QRect entry = list.visualRect(current);
        const QColor around =
            selected ? list.palette().color(QPalette::Highlight) : list.palette().color(QPalette::Base);
        for (const QPoint edge : {QPoint(entry.left(), entry.center().y()), QPoint(entry.center().x(), entry.top()),
                                  QPoint(entry.center().x(), entry.bottom())}) {
            const QColor mark = shot.pixelColor(edge * shot.devicePixelRatio());
            EXPECT_GE(Contrast(mark, around), 3.0) << edge.x() << "," << edge.y() << " " << mark.name().toStdString();
        }
        list.clearFocus();
        list.setCurrentIndex(QModelIndex());
    }
}

}  // namespace
}  // namespace quindo::testing
