/*
 * Runs the real main window offscreen over a forwarding component, so a benchmark can time the
 * window's own transfer batch. The constructor installs a platform that prints messages instead of
 * showing them. It then replaces the component's error and progress handlers with chained ones
 * that call the benchmark's handler first and the window component's handler second. Download and
 * Upload refresh both panes, select by name, set the transfer mode and time only the batch call.
 * Seconds, BatchStart and BatchEnd read back the last batch's clock readings. The destructor
 * detaches the platform before the parts go away.
 */
#include "bench/TransferWindowBench.h"

#include <chrono>
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QMetaObject>
#include <QRadioButton>

#include "app/Main.h"
#include "bench/ForwardingFtp.h"
#include "panes/PaneList.h"
#include "ui/Platform.h"

namespace quindo::bench {

namespace {

// The real platform, except that messages go to the terminal: an offscreen
// message box would wait for a click that never comes.
class TerminalPlatform final : public Platform {
public:
    MessageAnswer ShowMessage(MessageIcon icon, const QString& text, const QString& title) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        // No message ever waits for a user: a question is answered No, and any other message is
        // answered Ok.
        return icon == MessageIcon::Question ? MessageAnswer::No : MessageAnswer::Ok;
    }
    void Beep() override { }
    void SetHourglass() override { m_real.SetHourglass(); }
    void SetDefaultPointer() override { m_real.SetDefaultPointer(); }
    void YieldEvents() override { m_real.YieldEvents(); }
    // Starting programs, opening links and modal dialogs do nothing here, so no offscreen window
    // can block the batch.
    void StartProgram(const QString&, const QStringList&, std::function<void()>) override { }
    void OpenUrl(const QString&) override { }
    void EndProgram() override { m_real.EndProgram(); }
    void ShowModal(QDialog&) override { }

private:
    // Read when the object is built. Parts builds it before the constructor calls setPlatform, so
    // this still reaches the platform in place before it.
    Platform& m_real = platform();
};

// Selects the entry called `name`, or every entry when it is empty; how many were selected.
int Select(PaneList& list, const std::string& name)
{
    int selected = 0;
    for (int row = 0; row < list.Count(); ++row) {
        // An empty name matches every row. Rows that do not match are deselected, so an earlier
        // selection does not carry over. For example, rows "a", "b", "a" with name "a" select rows
        // 0 and 2 and return 2.
        const bool match = name.empty() || list.Raw(row) == name;
        list.SetSelected(row, match);
        selected += match ? 1 : 0;
    }
    return selected;
}

}  // namespace

struct TransferWindow::Parts {
    Parts(int& argc, char** argv, FtpComponent& ftp) : application(argc, argv)
    {
        auto forwarding = std::make_unique<ForwardingFtp>(ftp);
        windowFtp = forwarding.get();
        // Its first showing opens no login dialog: the bench has connected the component itself.
        window = std::make_unique<Main>(std::move(forwarding), Main::FirstActivation::HidesFramesOnly);
    }

    QApplication application;
    // Lives as long as the window, which may show messages through it at any time until the
    // destructor detaches it.
    TerminalPlatform terminal;
    // Points at the ForwardingFtp owned by the window, so the chained handlers can reach the
    // handlers set on it.
    FtpComponent* windowFtp;
    std::unique_ptr<Main> window;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
};

TransferWindow::TransferWindow(int& argc, char** argv, FtpComponent& ftp, decltype(FtpComponent::OnFtpError) errors,
                               decltype(FtpComponent::OnFtpProgress) progress)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    m_parts = std::make_unique<Parts>(argc, argv, ftp);
    setPlatform(&m_parts->terminal);
    FtpComponent& windowFtp = *m_parts->windowFtp;
    // Both lambdas capture the window's component by reference and look up its handler on each
    // call. Whatever handler the window has set when an event arrives is the one that runs, after
    // the benchmark's.
    ftp.OnFtpError = [&windowFtp, errors](std::int16_t code, const std::string& text, const std::string& reply) {
        errors(code, text, reply);
        windowFtp.OnFtpError(code, text, reply);
    };
    ftp.OnFtpProgress = [&windowFtp, progress](std::int64_t done, std::int64_t total, std::int16_t percent) {
        progress(done, total, percent);
        windowFtp.OnFtpProgress(done, total, percent);
    };
    m_parts->window->show();
    QCoreApplication::processEvents();
}

TransferWindow::~TransferWindow()
{
    // Detaches the terminal platform before Parts, and the terminal with it, is destroyed.
    setPlatform(nullptr);
}

void TransferWindow::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void TransferWindow::Post(std::function<void()> event)
{
    // Queued on the application object, so the event runs on the application's thread the next
    // time events are processed, not inside the caller.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(event), Qt::QueuedConnection);
}

int TransferWindow::Download(const std::string& name, bool binary)
{
    Main& window = *m_parts->window;
    window.RefreshLocal();
    // Both panes are listed again, so the selection and the batch work on current contents.
    window.RefreshRemote();
    const int selected = Select(*window.RemoteFiles, name);
    // With nothing selected no batch runs, and the start and end readings from the previous batch
    // stay as they were.
    if (selected == 0)
        return 0;
    window.Minus->setChecked(false);
    (binary ? window.BinaryMode : window.ASCIIMode)->setChecked(true);
    // The clock brackets the batch call alone; listing and selection are not counted.
    m_parts->start = std::chrono::steady_clock::now();
    window.DownloadSelected();
    m_parts->end = std::chrono::steady_clock::now();
    return selected;
}

int TransferWindow::Upload(const std::string& name, bool binary)
{
    Main& window = *m_parts->window;
    window.RefreshLocal();
    window.RefreshRemote();
    const int selected = Select(*window.LocalFiles, name);
    if (selected == 0)
        return 0;
    window.Minus->setChecked(false);
    (binary ? window.BinaryMode : window.ASCIIMode)->setChecked(true);
    m_parts->start = std::chrono::steady_clock::now();
    window.UploadSelected();
    m_parts->end = std::chrono::steady_clock::now();
    return selected;
}

double TransferWindow::Seconds() const
{
    // Before any batch both readings are default time points, so this gives 0.
    return std::chrono::duration<double>(m_parts->end - m_parts->start).count();
}

std::chrono::steady_clock::time_point TransferWindow::BatchStart() const
{
    return m_parts->start;
}

std::chrono::steady_clock::time_point TransferWindow::BatchEnd() const
{
    return m_parts->end;
}

}  // namespace quindo::bench
