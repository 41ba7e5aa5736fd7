#include "bench/ListWindowBench.h"

#include "app/Main.h"
#include "panes/PaneList.h"

#include <QApplication>

namespace quindo::bench {

namespace {

// Hands the window's calls to the caller's component, which keeps its own
// event handlers, and counts what the listing delivers.
class ForwardingFtp final : public FtpComponent {
public:
    explicit ForwardingFtp(FtpComponent& target) : m_target(target) {}

    bool Connect() override { return m_target.Connect(); }
    bool IsConnected() const override { return m_target.IsConnected(); }
    bool Disconnect() override { return m_target.Disconnect(); }
    bool ChangeDirectory(const std::string& path) override { return m_target.ChangeDirectory(path); }
    bool MakeDirectory(const std::string& name) override { return m_target.MakeDirectory(name); }
    bool RemoveDirectory(const std::string& name) override { return m_target.RemoveDirectory(name); }
    bool DeleteFile(const std::string& name) override { return m_target.DeleteFile(name); }
    std::string RemoteDirectory() const override { return m_target.RemoteDirectory(); }
    bool GetFile(const std::string& local, const std::string& remote) override { return m_target.GetFile(local, remote); }
    bool PutFile(const std::string& local, const std::string& remote) override { return m_target.PutFile(local, remote); }
    bool OpenListing(const std::string& mask, bool detailed) override { return m_target.OpenListing(mask, detailed); }
    bool CloseListing() override { return m_target.CloseListing(); }
    bool CancelStepOne() override { return m_target.CancelStepOne(); }
    bool CancelStepTwo() override { return m_target.CancelStepTwo(); }

    std::string ReadText() override
    {
        m_target.ReadCount = ReadCount;
        std::string text = m_target.ReadText();
        ReadCount = m_target.ReadCount;
        if (ReadCount > 0) {
            ++lines;
            bytes += static_cast<std::int64_t>(text.size());
        }
        return text;
    }

    long lines = 0;
    std::int64_t bytes = 0;

private:
    FtpComponent& m_target;
};

}  // namespace

struct ListWindow::Parts {
    Parts(int& argc, char** argv, FtpComponent& ftp) : application(argc, argv)
    {
        auto forwarding = std::make_unique<ForwardingFtp>(ftp);
        counts = forwarding.get();
        window = std::make_unique<Main>(std::move(forwarding));
    }

    QApplication application;
    ForwardingFtp* counts;
    std::unique_ptr<Main> window;
};

ListWindow::ListWindow(int& argc, char** argv, FtpComponent& ftp)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    m_parts = std::make_unique<Parts>(argc, argv, ftp);
    // Marked as started, so that showing it does not open the login dialog.
    m_parts->window->Activated = true;
    m_parts->window->show();
    QCoreApplication::processEvents();
}

ListWindow::~ListWindow() = default;

void ListWindow::ProcessEvents()
{
    QCoreApplication::processEvents();
}

long ListWindow::Refresh()
{
    Main& window = *m_parts->window;
    window.RefreshRemote();
    return window.RemoteDirectories->Count() + window.RemoteFiles->Count();
}

long ListWindow::Lines() const
{
    return m_parts->counts->lines;
}

std::int64_t ListWindow::Bytes() const
{
    return m_parts->counts->bytes;
}

}  // namespace quindo::bench
