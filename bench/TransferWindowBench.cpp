#include "bench/TransferWindowBench.h"

#include "bench/ForwardingFtp.h"

#include "app/Main.h"
#include "ui/Platform.h"
#include "panes/PaneList.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

#include <chrono>
#include <cstdio>

namespace quindo::bench {

namespace {

// The real platform, except that messages go to the terminal: an offscreen
// message box would wait for a click that never comes.
class TerminalPlatform final : public Platform {
public:
    MessageAnswer ShowMessage(MessageIcon icon, const QString& text, const QString& title) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return icon == MessageIcon::Question ? MessageAnswer::No : MessageAnswer::Ok;
    }
    void Beep() override {}
    void SetHourglass() override { m_real.SetHourglass(); }
    void SetDefaultPointer() override { m_real.SetDefaultPointer(); }
    void YieldEvents() override { m_real.YieldEvents(); }
    void StartProgram(const QString&, const QStringList&) override {}
    void OpenUrl(const QString&) override {}
    void EndProgram() override { m_real.EndProgram(); }
    void ShowModal(QDialog&) override {}

private:
    Platform& m_real = platform();
};

bool SelectOnly(PaneList& list, const std::string& name)
{
    bool found = false;
    for (int row = 0; row < list.Count(); ++row) {
        const bool match = list.Raw(row) == name;
        list.SetSelected(row, match);
        found = found || match;
    }
    return found;
}

}  // namespace

struct TransferWindow::Parts {
    Parts(int& argc, char** argv, FtpComponent& ftp) : application(argc, argv)
    {
        auto forwarding = std::make_unique<ForwardingFtp>(ftp);
        windowFtp = forwarding.get();
        window = std::make_unique<Main>(std::move(forwarding));
    }

    QApplication application;
    TerminalPlatform terminal;
    FtpComponent* windowFtp;
    std::unique_ptr<Main> window;
    double seconds = 0;
};

TransferWindow::TransferWindow(int& argc, char** argv, FtpComponent& ftp, decltype(FtpComponent::OnFtpError) errors,
                               decltype(FtpComponent::OnFtpProgress) progress)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    m_parts = std::make_unique<Parts>(argc, argv, ftp);
    setPlatform(&m_parts->terminal);
    FtpComponent& windowFtp = *m_parts->windowFtp;
    ftp.OnFtpError = [&windowFtp, errors](std::int16_t code, const std::string& text, const std::string& reply) {
        errors(code, text, reply);
        windowFtp.OnFtpError(code, text, reply);
    };
    ftp.OnFtpProgress = [&windowFtp, progress](std::int64_t done, std::int64_t total, std::int16_t percent) {
        progress(done, total, percent);
        windowFtp.OnFtpProgress(done, total, percent);
    };
    // Marked as started, so that showing it does not open the login dialog.
    m_parts->window->Activated = true;
    m_parts->window->show();
    QCoreApplication::processEvents();
}

TransferWindow::~TransferWindow()
{
    setPlatform(nullptr);
}

void TransferWindow::ProcessEvents()
{
    QCoreApplication::processEvents();
}

bool TransferWindow::Download(const std::string& name, bool binary)
{
    Main& window = *m_parts->window;
    window.RefreshLocal();
    window.RefreshRemote();
    if (!SelectOnly(*window.RemoteFiles, name))
        return false;
    window.Minus->setChecked(false);
    (binary ? window.BinaryMode : window.ASCIIMode)->setChecked(true);
    const auto start = std::chrono::steady_clock::now();
    window.DownloadSelected();
    m_parts->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

bool TransferWindow::Upload(const std::string& name, bool binary)
{
    Main& window = *m_parts->window;
    window.RefreshLocal();
    window.RefreshRemote();
    if (!SelectOnly(*window.LocalFiles, name))
        return false;
    window.Minus->setChecked(false);
    (binary ? window.BinaryMode : window.ASCIIMode)->setChecked(true);
    const auto start = std::chrono::steady_clock::now();
    window.UploadSelected();
    m_parts->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

double TransferWindow::Seconds() const
{
    return m_parts->seconds;
}

}  // namespace quindo::bench
