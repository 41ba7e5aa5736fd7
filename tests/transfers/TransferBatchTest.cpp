#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QLabel>

#include "connection/api/FtpErrorCodes.h"
#include "panes/PaneList.h"
#include "tests/transfers/ProgressOnHost.h"
#include "tests/widgets/QtPrinters.h"
#include "tests/widgets/SubsystemFixture.h"
#include "transfers/TransferBatch.h"

namespace quindo::testing {
namespace {

// A batch between the two file lists, with the progress display the component's events move;
// a pane listed again shows as "RefreshLocal" or "RefreshRemote" among the component's calls.
class TransferBatchTest : public SubsystemFixture {
protected:
    // Both lists are locked while the batch runs. The refresh hooks push onto the same call list
    // as the transfers, so a refresh can be checked as the last call.
    TransferBatchTest()
    {
        host.lockedControls = {LocalFiles, RemoteFiles};
        host.refreshLocal = [this] { ftp->calls.push_back("RefreshLocal"); };
        host.refreshRemote = [this] { ftp->calls.push_back("RefreshRemote"); };
        host.window.show();
    }

    // Fills a file list and selects the named entries.
    static void Fill(PaneList& list, const std::vector<std::string>& names, const std::vector<std::string>& selected)
    {
        // Entries are selected by name after they are added, because the list may sort rows away
        // from the order given.
        list.Clear();
        for (const std::string& name : names)
            list.AddItem(name);
        for (int row = 0; row < list.Count(); ++row)
            for (const std::string& name : selected)
                if (list.Raw(row) == name)
                    list.SetSelected(row, true);
    }

    // Names in row order, which is the list's sorted order.
    static std::vector<std::string> SelectedNames(PaneList& list)
    {
        std::vector<std::string> names;
        for (int row = 0; row < list.Count(); ++row)
            if (list.IsSelected(row))
                names.push_back(list.Raw(row));
        return names;
    }

    // Matches only calls that start with the operation followed by "|", so the refresh entries and
    // the other operation are left out.
    std::vector<std::string> Calls(const std::string& operation) const
    {
        std::vector<std::string> found;
        for (const std::string& call : ftp->calls)
            if (call.rfind(operation + "|", 0) == 0)
                found.push_back(call);
        return found;
    }

    // Declared before `batch`, so the lists, the label and the progress display exist when the
    // batch is built from them.
    PaneList* LocalFiles = new PaneList(PaneList::Selection::Toggle, &host.window);
    PaneList* RemoteFiles = new PaneList(PaneList::Selection::Toggle, &host.window);
    QLabel* EstadoFTP = new QLabel(&host.window);
    ProgressOnHost progress{host};
    TransferBatch batch{host, {LocalFiles, RemoteFiles, EstadoFTP}};
};

// With nothing selected, each direction gives exactly one beep, makes no component call, leaves
// the status text as it was and does not lock the lists.
TEST_F(TransferBatchTest, WithoutASelectionOnlyBeeps)
{
    Fill(*LocalFiles, {"a.txt"}, {});
    Fill(*RemoteFiles, {"b.txt"}, {});
    EstadoFTP->setText(QStringLiteral("antes"));
    // Runs the same checks for both member functions through a pointer to member.
    for (void (TransferBatch::*send)() : {&TransferBatch::UploadSelected, &TransferBatch::DownloadSelected}) {
        recorder.log.clear();
        (batch.*send)();
        EXPECT_EQ(recorder.log, QStringList{QStringLiteral("beep")});
    }
    EXPECT_TRUE(ftp->calls.empty());
    EXPECT_EQ(EstadoFTP->text(), QStringLiteral("antes"));
    EXPECT_TRUE(LocalFiles->isEnabled());
}

TEST_F(TransferBatchTest, AFailedFileIsNamedAndStaysSelectedWhileTheOthersGoThrough)
{
    struct Row {
        bool upload;
        std::string failingCall;
        QString warning;
        std::string refreshCall;  // the pane listed again at the end
    };
    // Each direction fails only on b.txt; the two warning texts differ exactly as written here.
    const Row rows[] = {
        {true, "PutFile|b.txt|b.txt|I",
         QStringLiteral("exclamation|FTP Quindo|No puede transferirse el fichero: b.txt"), "RefreshRemote"},
        {false, "GetFile|b.txt|b.txt|I",
         QStringLiteral("exclamation|FTP Quindo|No puede transferirse el fichero b.txt"), "RefreshLocal"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.upload ? "upload" : "download");
        PaneList& source = row.upload ? *LocalFiles : *RemoteFiles;
        // Filled as c, a, b, d but sent as a, b, c, because the list sorts them. The unselected
        // d.txt is never sent.
        Fill(*LocalFiles, {"c.txt", "a.txt", "b.txt", "d.txt"}, {"a.txt", "b.txt", "c.txt"});
        Fill(*RemoteFiles, {"c.txt", "a.txt", "b.txt", "d.txt"}, {"a.txt", "b.txt", "c.txt"});
        // Names go out as listed, without lowering.
        host.lowerCase = false;
        ftp->calls.clear();
        // Keyed on the whole call string, so only the b.txt transfer fails.
        ftp->callErrors = {{row.failingCall, FtpError::FirstFailure}};
        recorder.log.clear();
        if (row.upload)
            batch.UploadSelected();
        else
            batch.DownloadSelected();

        const std::string operation = row.upload ? "PutFile" : "GetFile";
        EXPECT_EQ(Calls(operation),
                  (std::vector<std::string>{operation + "|a.txt|a.txt|I", operation + "|b.txt|b.txt|I",
                                            operation + "|c.txt|c.txt|I"}));
        EXPECT_EQ(recorder.Messages(QStringLiteral("exclamation")), QStringList{row.warning});
        EXPECT_EQ(recorder.Count(QStringLiteral("beep")), 1);
        // Only the upload case checks that the failed file alone stays selected.
        if (row.upload) {
            EXPECT_EQ(SelectedNames(source), std::vector<std::string>{"b.txt"});
        }
        EXPECT_EQ(ftp->calls.back(), row.refreshCall) << "the destination pane is listed again at the end";
        EXPECT_EQ(LocalFiles->CurrentRow(), -1);
        EXPECT_EQ(RemoteFiles->CurrentRow(), -1);
        EXPECT_TRUE(EstadoFTP->text().isEmpty());
        EXPECT_TRUE(LocalFiles->isEnabled());
        EXPECT_TRUE(host.controlsEnabled);
    }
}

// Before each download the batch names the next selected file as it will ask
// for it (trimmed, the server's name), so that the component can send for it
// early; after the last one, nothing. Uploads name nothing.
TEST_F(TransferBatchTest, EachDownloadAnnouncesTheNextSelectedOne)
{
    // Sorted, the selection runs " b.txt ", a.txt, d.txt. Before each download the batch names the
    // next one trimmed: a.txt before " b.txt ", d.txt before a.txt, and an empty name before
    // d.txt, the last. The unselected c.txt is skipped.
    Fill(*RemoteFiles, {"a.txt", " b.txt ", "c.txt", "d.txt"}, {"a.txt", " b.txt ", "d.txt"});
    Fill(*LocalFiles, {"a.txt", "b.txt"}, {"a.txt", "b.txt"});
    batch.DownloadSelected();
    // The list sorts " b.txt " first.
    EXPECT_EQ(
        Calls("GetFile"),
        (std::vector<std::string>{"GetFile| b.txt | b.txt |I", "GetFile|a.txt|a.txt|I", "GetFile|d.txt|d.txt|I"}));
    EXPECT_EQ(ftp->announcedGets, (std::vector<std::string>{"a.txt", "d.txt", ""}));
    ftp->announcedGets.clear();
    // Both local entries are still selected, so two uploads run and none announces anything.
    batch.UploadSelected();
    EXPECT_EQ(Calls("PutFile").size(), 2u);
    EXPECT_TRUE(ftp->announcedGets.empty());
}

// The texts show the name trimmed; the calls get it as listed, blanks at either end included.
TEST_F(TransferBatchTest, NamesAreShownTrimmedSentExactAndOnlyTheDestinationIsLowered)
{
    struct Row {
        bool upload;
        bool minus;
        bool binary;
        std::string item;
        std::string call;
        QString status;
    };
    const Row rows[] = {
        {true, true, true, "Informe.DOC", "PutFile|Informe.DOC|informe.doc|I",
         QStringLiteral("Enviando fichero: Informe.DOC hacia el servidor FTP. Esperar...")},
        {true, false, false, "  Informe.DOC ", "PutFile|  Informe.DOC |  Informe.DOC |A",
         QStringLiteral("Enviando fichero: Informe.DOC hacia el servidor FTP. Esperar...")},
        {false, true, true, "README", "GetFile|readme|README|I",
         QStringLiteral("Recibiendo fichero: README desde el servidor FTP. Esperar...")},
        {false, false, false, " Año Ñu.TXT  ", "GetFile| Año Ñu.TXT  | Año Ñu.TXT  |A",
         QStringLiteral("Recibiendo fichero: Año Ñu.TXT desde el servidor FTP. Esperar...")},
        {false, true, true, "Año Ñu.TXT", "GetFile|año ñu.txt|Año Ñu.TXT|I", QString()},
        // A name in another encoding keeps its bytes; only ASCII letters are lowered.
        {false, true, true, "Inv\xE1lido.TXT", "GetFile|inv\xE1lido.txt|Inv\xE1lido.TXT|I",
         QStringLiteral("Recibiendo fichero: Inválido.TXT desde el servidor FTP. Esperar...")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        PaneList& source = row.upload ? *LocalFiles : *RemoteFiles;
        Fill(source, {row.item}, {row.item});
        host.lowerCase = row.minus;
        host.binary = row.binary;
        ftp->calls.clear();
        QString status;
        // Reads the status label while the transfer call is running, which is when the batch shows
        // it.
        ftp->during[row.upload ? "PutFile" : "GetFile"] = [&] { status = EstadoFTP->text(); };
        if (row.upload)
            batch.UploadSelected();
        else
            batch.DownloadSelected();
        EXPECT_EQ(Calls(row.upload ? "PutFile" : "GetFile"), std::vector<std::string>{row.call});
        if (!row.status.isEmpty()) {
            EXPECT_EQ(status, row.status);
        }
    }
}

// Codes below FirstFailure, 0 and 1 included, count as success: the entry is deselected and no
// warning appears. FirstFailure and Cancelled keep the entry selected with one warning. In every
// case the host keeps the code as its last error.
TEST_F(TransferBatchTest, OnlyCodesFrom22001OnAreFailures)
{
    for (const std::int16_t code : {std::int16_t{0}, std::int16_t{1}, std::int16_t{FtpError::FirstFailure - 1},
                                    FtpError::FirstFailure, FtpError::Cancelled}) {
        SCOPED_TRACE(code);
        Fill(*LocalFiles, {"x.bin"}, {"x.bin"});
        ftp->errors = {{"PutFile", code}};
        recorder.log.clear();
        batch.UploadSelected();
        const bool failed = code >= FtpError::FirstFailure;
        EXPECT_EQ(LocalFiles->IsSelected(0), failed);
        EXPECT_EQ(recorder.Messages(QStringLiteral("exclamation")).size(), failed ? 1 : 0);
        EXPECT_EQ(host.LastFtpError(), code);
    }
}

// Each download reports 0 and 50 percent. The third one cancels through the display and then gets
// a Cancelled error, while the others reach 100. All five calls still run, and only 3.bin stays
// selected with a warning.
TEST_F(TransferBatchTest, CancelDuringTheThirdOfFiveFilesStopsOnlyThatFile)
{
    const std::vector<std::string> names{"1.bin", "2.bin", "3.bin", "4.bin", "5.bin"};
    Fill(*RemoteFiles, names, names);
    int file = 0;
    std::vector<bool> lockedAfterCancel;
    ftp->during["GetFile"] = [&] {
        ++file;
        ftp->OnFtpProgress(0, 100, 0);
        ftp->OnFtpProgress(50, 100, 50);
        if (file == 3) {
            progress.display->Cancel();
            // Records whether the gauge was still shown or the list still locked right after
            // Cancel returned.
            lockedAfterCancel.push_back(!progress.Gauge->isHidden() || !RemoteFiles->isEnabled());
            ftp->OnFtpError(FtpError::Cancelled, "cancelled", "");
            return;
        }
        ftp->OnFtpProgress(100, 100, 100);
    };
    batch.DownloadSelected();
    EXPECT_EQ(lockedAfterCancel, std::vector<bool>{false}) << "display hidden and controls unlocked at once";
    EXPECT_EQ(Calls("GetFile").size(), 5u);
    EXPECT_EQ(SelectedNames(*RemoteFiles), std::vector<std::string>{"3.bin"});
    EXPECT_EQ(recorder.Messages(QStringLiteral("exclamation")),
              QStringList{QStringLiteral("exclamation|FTP Quindo|No puede transferirse el fichero 3.bin")});
    // Copies the component's calls so CancelStepOne can be searched for among them.
    const std::vector<std::string> cancels(ftp->calls.begin(), ftp->calls.end());
    EXPECT_NE(std::find(cancels.begin(), cancels.end(), "CancelStepOne"), cancels.end());
    EXPECT_TRUE(progress.Gauge->isHidden());
    EXPECT_TRUE(RemoteFiles->isEnabled());
}

// During the first upload the list is refilled with one unselected entry, "z". The batch then
// makes only that first call and beeps once, without reading rows that no longer exist.
TEST_F(TransferBatchTest, AListRebuiltUnderTheBatchIsNotReadPastItsEnd)
{
    Fill(*LocalFiles, {"a", "b", "c", "d"}, {"a", "b", "c", "d"});
    ftp->during["PutFile"] = [&] { Fill(*LocalFiles, {"z"}, {}); };
    batch.UploadSelected();
    EXPECT_EQ(Calls("PutFile"), std::vector<std::string>{"PutFile|a|a|I"});
    EXPECT_EQ(recorder.Count(QStringLiteral("beep")), 1);
}

}  // namespace
}  // namespace quindo::testing
