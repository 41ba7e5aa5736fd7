/*
 * Drives LocalPane against a real temporary tree: listing, moving through directories, deleting
 * files, creating, changing and removing directories, refused permissions and switching drives.
 * The fixture fills the tree with plain files, hidden entries, a FIFO and links of both kinds, and
 * makes it the current directory. It wires the drive box and the directory list to the pane's
 * slots, shows the window, refreshes once and then clears the recorder's log. Each test acts on
 * the pane and checks the two lists, the process's current path, LocalPWD's text, and the
 * messages, beeps and cursor changes the recorder logged. ExpectIdle confirms that no hourglass or
 * status text is left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "panes/LocalPane.h"
#include "panes/PaneList.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/PaneListActions.h"
#include "tests/widgets/QtPrinters.h"
#include "tests/widgets/SubsystemFixture.h"

namespace quindo::testing {
namespace {

namespace fs = std::filesystem;

// The recorder joins the kind of box, its title and its text with "|"; this is the record left by
// a directory change that failed.
const QString kCannotEnter =
    QStringLiteral("exclamation|FTP Quindo - ERROR|Es imposible situarse en el directorio especificado");

// LocalPWD is compared with the path's narrow string, so the pane must show the path exactly as
// the file system gives it.
QString Str(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Root passes every permission check, so a test that needs a refused
// directory works as an ordinary user for a while and takes root back after.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        // Only root drops its identity; any other user keeps m_dropped false. The group is changed
        // before the user, because once root is given up the group can no longer be changed.
        if (::geteuid() == 0)
            m_dropped = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~AsOrdinaryUser()
    {
        // The identity is restored in the reverse order, user first, because only root may set the
        // group back. If either step fails the process aborts, so no later test runs under the
        // other identity.
        if (m_dropped && (::seteuid(0) != 0 || ::setegid(0) != 0))
            std::abort();
    }
    // True both when the drop succeeded and when the process never ran as root.
    bool Works() const { return ::geteuid() != 0; }

private:
    bool m_dropped = false;
};

// The left pane on the stand-in window, its drive selector and directory list
// wired to it as the main window wires them, in a fresh tree made current.
class LocalPaneTest : public SubsystemFixture {
protected:
    // tree is declared before here, so the tree already exists when here is built from its path.
    LocalPaneTest() : here(tree.path())
    {
        fs::create_directory(tree.path() / "DOCS");
        fs::create_directory(tree.path() / "sub dir");
        tree.write("sub dir/dentro.txt", "x");
        fs::create_directory(tree.path() / ".oculto");
        tree.write(".hidden.txt", "h");
        tree.write("a.txt", "a");
        tree.write("b.txt", "b");
        // The length is passed explicitly, so the leading NUL byte is kept in the file.
        tree.write("Zeta.bin", std::string("\x00\xff\x10", 3));
        // A FIFO is neither a directory nor a regular file; the listing test shows it appears in
        // neither list.
        EXPECT_EQ(::mkfifo((tree.path() / "tubo").c_str(), 0600), 0);
        fs::create_directory_symlink(tree.path() / "DOCS", tree.path() / "enlace");
        fs::create_symlink(tree.path() / "no-existe", tree.path() / "roto");
        // enlace leads to a directory, roto to nothing, and atajo.txt to a file.
        fs::create_symlink(tree.path() / "a.txt", tree.path() / "atajo.txt");
        QObject::connect(Drive1, &QComboBox::currentIndexChanged, &pane, &LocalPane::OnDriveChanged);
        QObject::connect(LocalDirectories, &PaneList::DoubleClicked, &pane, &LocalPane::OnDirectoryDoubleClick);
        // Any code that calls host.refreshLocal now refreshes this pane.
        host.refreshLocal = [this] { pane.RefreshLocal(); };
        LocalDirectories->setGeometry(8, 8, 280, 250);
        LocalFiles->setGeometry(8, 270, 280, 250);
        // The lists get real sizes on a shown window, so rows have screen positions for the mouse
        // double clicks.
        host.window.resize(300, 530);
        host.window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host.window));
        pane.RefreshLocal();
        // The setup refresh is cleared from the log, so each test sees only what its own actions
        // logged.
        recorder.log.clear();
    }

    QStringList Messages() const
    {
        // Exclamation boxes come first and then questions; this is grouped by kind, not in the
        // order they appeared.
        QStringList boxes = recorder.Messages(QStringLiteral("exclamation"));
        boxes << recorder.Messages(QStringLiteral("question"));
        return boxes;
    }

    // What must hold after every operation, whatever its outcome.
    void ExpectIdle() const
    {
        EXPECT_FALSE(recorder.hourglass);
        EXPECT_TRUE(EstadoFTP->text().isEmpty());
    }

    TempDir tree;
    CurrentDirectory here;
    // Each widget is a child of host.window, which owns and deletes it. pane is declared after
    // them, so it is built only once the widgets it receives exist.
    QComboBox* Drive1 = new QComboBox(&host.window);
    PaneList* LocalDirectories = new PaneList(PaneList::Selection::Single, &host.window);
    PaneList* LocalFiles = new PaneList(PaneList::Selection::Toggle, &host.window);
    QLabel* LocalPWD = new QLabel(&host.window);
    QLabel* EstadoFTP = new QLabel(&host.window);
    LocalPane pane{host, {Drive1, LocalDirectories, LocalFiles, LocalPWD, EstadoFTP}};
};

TEST_F(LocalPaneTest, ListsDirectoriesAndFilesLeavingHiddenAndSystemEntriesOut)
{
    // "." and ".." stay in the list, names starting with a dot are left out, and the FIFO is in
    // neither list. Files are ordered without regard to case, so "Zeta.bin" comes last.
    pane.RefreshLocal();
    // A link counts as what it leads to; a broken one cannot be read and is listed with the directories.
    EXPECT_EQ(Names(*LocalDirectories), (QStringList{".", "..", "DOCS", "enlace", "roto", "sub dir"}));
    EXPECT_EQ(Names(*LocalFiles), (QStringList{"a.txt", "atajo.txt", "b.txt", "Zeta.bin"}));
    EXPECT_EQ(LocalPWD->text(), Str(tree.path()));
    // A refresh yields to pending events, shows the hourglass and then restores the pointer, in
    // that order.
    EXPECT_EQ(recorder.log, (QStringList{"yield", "hourglass", "pointer"}));
    ExpectIdle();
}

TEST_F(LocalPaneTest, DoubleClickAndTheParentButtonMoveThroughTheTree)
{
    struct Step {
        std::function<void()> act;
        fs::path shown;
    };
    // Each step starts where the previous one left off. After entering enlace the pane shows DOCS
    // itself, so the first parent step returns to the tree and the second goes one level above it.
    const Step steps[] = {
        {[&] { DoubleClick(*LocalDirectories, "DOCS"); }, tree.path() / "DOCS"},
        {[&] { DoubleClick(*LocalDirectories, ".."); }, tree.path()},
        {[&] { DoubleClick(*LocalDirectories, "."); }, tree.path()},
        // The directory a link leads to is the one entered.
        {[&] { DoubleClick(*LocalDirectories, "enlace"); }, tree.path() / "DOCS"},
        {[&] { pane.OnAnteriorClick(); }, tree.path()},
        {[&] { pane.OnAnteriorClick(); }, tree.path().parent_path()},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(LocalPWD->text(), Str(step.shown));
        // The process's current directory moves too, not just the label.
        EXPECT_EQ(fs::current_path(), step.shown);
        ExpectIdle();
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

TEST_F(LocalPaneTest, DoubleClickWithNothingSelectedOnlyBeeps)
{
    PaneList& list = *LocalDirectories;
    // The point is three pixels above the bottom of the viewport, below the listed entries, so the
    // double click lands on no entry.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, list.viewport()->height() - 3));
    EXPECT_EQ(recorder.log, QStringList{"beep"});
    EXPECT_EQ(fs::current_path(), tree.path());
}

TEST_F(LocalPaneTest, AsksAboutEachSelectedFileAndDeletesOnlyTheConfirmedOnes)
{
    // This name is in a single-byte encoding, not UTF-8. The question shows it decoded as
    // "café.txt", yet the fs::exists checks prove the file with the raw bytes is the one deleted.
    tree.write("caf\xE9.txt", "bytes of an older system");
    tree.write("  espacios.txt ", "s");
    pane.RefreshLocal();
    Select(*LocalFiles, {"a.txt", "b.txt", "café.txt", "  espacios.txt "});
    recorder.log.clear();
    // Answers are used in question order, which is list order. "  espacios.txt " sorts first and
    // gets Yes, "a.txt" gets No, and "b.txt" and "café.txt" get Yes.
    recorder.answers = {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Yes, MessageAnswer::Yes};
    pane.DeleteLocalFiles();

    const QString ask = QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar fichero local: ");
    // The question shows the name with its blanks trimmed at both ends, while the file actually
    // removed is the one named with the blanks.
    EXPECT_EQ(Messages(), (QStringList{ask + "espacios.txt ?", ask + "a.txt ?", ask + "b.txt ?", ask + "café.txt ?"}));
    EXPECT_TRUE(fs::exists(tree.path() / "a.txt"));
    for (const char* gone : {"b.txt", "caf\xE9.txt", "  espacios.txt "})
        EXPECT_FALSE(fs::exists(tree.path() / gone)) << gone;
    EXPECT_EQ(Names(*LocalFiles), (QStringList{"a.txt", "atajo.txt", "Zeta.bin"}));
    // After the batch the list is rebuilt without the deleted entries, and nothing remains
    // selected.
    EXPECT_FALSE(LocalFiles->AnySelected());
    ExpectIdle();
}

TEST_F(LocalPaneTest, AFileThatCannotBeDeletedIsToldAndTheBatchGoesOn)
{
    Select(*LocalFiles, {"a.txt", "b.txt"});
    // The file is removed after it was selected, so its deletion fails. It is still asked about
    // first, the error is then shown, and "b.txt" is still deleted after it.
    fs::remove(tree.path() / "a.txt");
    recorder.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    pane.DeleteLocalFiles();
    const QString ask = QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar fichero local: ");
    EXPECT_EQ(recorder.Messages("question"), (QStringList{ask + "a.txt ?", ask + "b.txt ?"}));
    EXPECT_EQ(recorder.Messages("exclamation"),
              QStringList{"exclamation|FTP Quindo - ERROR|No puede borrarse este archivo de tu ordenador"});
    EXPECT_FALSE(fs::exists(tree.path() / "b.txt"));
}

TEST_F(LocalPaneTest, WithoutASelectionDeletingAndRemovingOnlyBeep)
{
    pane.DeleteLocalFiles();
    pane.OnRemoveDirectoryClick();
    // Each of the two calls logs exactly one beep and nothing else.
    EXPECT_EQ(recorder.log, (QStringList{"beep", "beep"}));
}

TEST_F(LocalPaneTest, CreateUsesTheTypedNameRule)
{
    struct Row {
        bool minus;
        QString typed;
        const char* created;
        QString message;
    };
    // A name of blanks only trims to empty and is refused rather than treated as cancelled. A
    // nested path and the existing "sub dir" are refused too. The empty answer is a cancel.
    const QString cannot = QStringLiteral("exclamation|FTP Quindo - ERROR|No puede crearse directorio local");
    const Row rows[] = {
        {true, "  Nueva  ", "nueva", {}}, {false, "  Nueva  ", "Nueva", {}},   {false, "Año Ñ", "Año Ñ", {}},
        {true, "   ", nullptr, cannot},   {true, "docs/x/y", nullptr, cannot}, {true, "sub dir", nullptr, cannot},
        {true, "", nullptr, {}},  // cancelled: nothing happens
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        recorder.log.clear();
        // host.lowerCase selects whether the typed name is lowered before the directory is
        // created.
        host.lowerCase = row.minus;
        Answer(row.typed);
        pane.OnMakeDirectoryClick();
        EXPECT_EQ(recorder.Messages("exclamation"), row.message.isEmpty() ? QStringList() : QStringList{row.message});
        if (row.created) {
            EXPECT_TRUE(fs::is_directory(tree.path() / row.created));
            EXPECT_TRUE(Names(*LocalDirectories).contains(QString::fromUtf8(row.created)));
        }
        if (row.typed.isEmpty()) {
            // A cancel logs only the dialog itself: no message and no refresh.
            EXPECT_EQ(recorder.log, QStringList{"modal|Creación de Directorio"});
        }
        EXPECT_EQ(fs::current_path(), tree.path()) << "creating does not move";
        ExpectIdle();
    }
}

TEST_F(LocalPaneTest, ChangeDirectoryGoesToATypedRelativeOrFullPath)
{
    struct Row {
        bool minus;
        QString typed;
        fs::path expected;  // empty: the move fails and the pane stays
    };
    // The rows run in sequence. Row one moves into DOCS, row two uses a full path to reach "sub
    // dir", and row three's "../DOCS" is resolved from "sub dir" back into DOCS.
    const Row rows[] = {
        {false, "  DOCS ", tree.path() / "DOCS"},
        {false, Str(tree.path() / "sub dir"), tree.path() / "sub dir"},
        {false, "../DOCS", tree.path() / "DOCS"},
        {true, Str(tree.path() / "DOCS"), {}},  // lower case turns the path into one that does not exist
        {true, "   ", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        // Recorded so that rows where the change fails can check the current directory did not
        // move.
        const fs::path before = fs::current_path();
        recorder.log.clear();
        host.lowerCase = row.minus;
        Answer(row.typed);
        pane.OnChangeDirectoryClick();
        if (row.expected.empty()) {
            EXPECT_EQ(recorder.Messages("exclamation"), QStringList{kCannotEnter});
            EXPECT_EQ(fs::current_path(), before);
        } else {
            EXPECT_TRUE(recorder.Messages("exclamation").isEmpty());
            EXPECT_EQ(LocalPWD->text(), Str(row.expected));
        }
        ExpectIdle();
    }
}

TEST_F(LocalPaneTest, RemoveAsksWithTheTrimmedNameAndRemovesTheEntryAsListed)
{
    // A directory named with a blank at each end.
    fs::create_directory(tree.path() / " lejos ");
    pane.RefreshLocal();
    struct Row {
        QString entry;
        MessageAnswer answer;
        QString question;
        bool removed;
        QString message;
    };
    const QString ask = QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar directorio ");
    // The first row answers No, so DOCS survives to be removed by the second. "sub dir" still
    // holds dentro.txt, and its removal is refused.
    const Row rows[] = {
        {"DOCS", MessageAnswer::No, ask + "DOCS de tu ordenador ?", false, {}},
        {"DOCS", MessageAnswer::Yes, ask + "DOCS de tu ordenador ?", true, {}},
        // The trim takes name and ending together, so the blank after the name stays.
        {" lejos ", MessageAnswer::Yes, ask + "lejos  de tu ordenador ?", true, {}},
        {"sub dir", MessageAnswer::Yes, ask + "sub dir de tu ordenador ?", false,
         "exclamation|FTP Quindo - ERROR|No puede borrarse directorio local"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry.toStdString());
        recorder.log.clear();
        Select(*LocalDirectories, {row.entry});
        recorder.answers = {row.answer};
        pane.OnRemoveDirectoryClick();
        EXPECT_EQ(recorder.Messages("question"), QStringList{row.question});
        EXPECT_EQ(recorder.Messages("exclamation"), row.message.isEmpty() ? QStringList() : QStringList{row.message});
        // The existence check uses the name as listed, blanks included, proving the untrimmed
        // directory was the one removed.
        EXPECT_EQ(fs::exists(tree.path() / row.entry.toStdString()), !row.removed);
        EXPECT_EQ(Names(*LocalDirectories).contains(row.entry), !row.removed);
    }
}

TEST_F(LocalPaneTest, ADirectoryThatHasGoneCannotBeEntered)
{
    const QStringList before = Names(*LocalDirectories);
    // DOCS is removed after the listing, so the list still offers it to double click.
    fs::remove(tree.path() / "DOCS");
    DoubleClick(*LocalDirectories, "DOCS");
    EXPECT_EQ(recorder.Messages("exclamation"), QStringList{kCannotEnter});
    EXPECT_EQ(fs::current_path(), tree.path());
    EXPECT_EQ(Names(*LocalDirectories), before) << "the lists are left as they were";
    ExpectIdle();
}

TEST_F(LocalPaneTest, ARefusedDirectoryCannotBeEnteredNorListed)
{
    // Group and others may read and enter the tree, so the ordinary user can still reach the two
    // test directories inside it.
    fs::permissions(tree.path(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                        | fs::perms::others_exec);
    // Mode 0 gives no access to anyone but root.
    ASSERT_EQ(::mkdir((tree.path() / "cerrado").c_str(), 0), 0);
    ASSERT_EQ(::mkdir((tree.path() / "ciego").c_str(), 0111), 0);  // may be entered, not read
    // The refresh runs while still root, so both new directories are listed before the identity
    // drops.
    pane.RefreshLocal();
    recorder.log.clear();
    {
        AsOrdinaryUser ordinary;
        if (!ordinary.Works())
            GTEST_SKIP() << "running as root without the right to take another user's identity";

        DoubleClick(*LocalDirectories, "cerrado");
        EXPECT_EQ(recorder.Messages("exclamation"), QStringList{kCannotEnter});
        EXPECT_EQ(fs::current_path(), tree.path());
        ExpectIdle();

        recorder.log.clear();
        // Through the change dialog: ciego may be entered but not read, and the pane still refuses
        // it.
        Answer("ciego");
        pane.OnChangeDirectoryClick();
        EXPECT_EQ(recorder.Messages("exclamation"), QStringList{kCannotEnter});
        ExpectIdle();
    }
    // So that the temporary tree can be removed by whoever runs the test.
    fs::permissions(tree.path() / "cerrado", fs::perms::owner_all);
    fs::permissions(tree.path() / "ciego", fs::perms::owner_all);
}

TEST_F(LocalPaneTest, EachDriveComesBackToItsLastDirectoryAndOneNotReadyGoesBack)
{
    fs::create_directories(tree.path() / "discoA" / "x");
    // Three drives: the root, a folder standing in as a drive, and a path that does not exist.
    const std::vector<std::string> drives{"/", (tree.path() / "discoA").string(), (tree.path() / "ausente").string()};
    pane.SetDrives(drives);
    // SetDrives leaves the first drive selected.
    EXPECT_EQ(Drive1->currentIndex(), 0);

    // Changing the index emits currentIndexChanged, which the fixture wired to OnDriveChanged.
    Drive1->setCurrentIndex(1);
    EXPECT_EQ(LocalPWD->text(), Str(tree.path() / "discoA"));
    DoubleClick(*LocalDirectories, "x");
    // Drive 0's last directory was the tree, since the tree lies under "/"; coming back to drive 1
    // then returns to x, not to its mount point.
    Drive1->setCurrentIndex(0);
    EXPECT_EQ(LocalPWD->text(), Str(tree.path()));
    Drive1->setCurrentIndex(1);
    EXPECT_EQ(LocalPWD->text(), Str(tree.path() / "discoA" / "x"));
    EXPECT_TRUE(recorder.Messages("exclamation").isEmpty());

    Drive1->setCurrentIndex(2);
    EXPECT_EQ(recorder.Messages("exclamation"),
              QStringList{"exclamation|FTP Quindo - ERROR|La unidad especificada no esta lista"});
    // The drive that is not ready puts the box back on the previous drive and leaves the directory
    // unchanged.
    EXPECT_EQ(Drive1->currentIndex(), 1);
    EXPECT_EQ(LocalPWD->text(), Str(tree.path() / "discoA" / "x"));

    // A drive whose last directory has gone since is entered at its mount point.
    Drive1->setCurrentIndex(0);
    fs::remove(tree.path() / "discoA" / "x");
    Drive1->setCurrentIndex(1);
    EXPECT_EQ(LocalPWD->text(), Str(tree.path() / "discoA"));
    // Only the earlier not-ready message is logged; falling back to the mount point raises none.
    EXPECT_EQ(recorder.Messages("exclamation").size(), 1);
    ExpectIdle();
}

}  // namespace
}  // namespace quindo::testing
