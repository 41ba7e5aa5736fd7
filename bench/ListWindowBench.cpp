/*
 * Builds the offscreen main window around a ForwardingFtp that wraps the caller's component. The
 * benchmark can then run the remote pane's refresh, leave the window idle with its loop running,
 * and read the forwarded line and byte totals.
 */
#include "bench/ListWindowBench.h"

#include <chrono>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "app/Main.h"
#include "bench/ForwardingFtp.h"
#include "panes/PaneList.h"

namespace quindo::bench {

struct ListWindow::Parts {
    Parts(int& argc, char** argv, FtpComponent& ftp) : application(argc, argv)
    {
        auto forwarding = std::make_unique<ForwardingFtp>(ftp);
        // Kept as a raw pointer before the unique_ptr is moved into the window, so that lines and
        // bytes can still be read later.
        counts = forwarding.get();
        // Its first showing opens no login dialog: the bench has connected the component itself.
        window = std::make_unique<Main>(std::move(forwarding), Main::FirstActivation::HidesFramesOnly);
    }

    // Declared first, so the application is built before the window and destroyed after it.
    QApplication application;
    ForwardingFtp* counts;
    std::unique_ptr<Main> window;
};

ListWindow::ListWindow(int& argc, char** argv, FtpComponent& ftp)
{
    // Must be set before Parts constructs the QApplication, since the platform plugin is chosen at
    // that point.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    m_parts = std::make_unique<Parts>(argc, argv, ftp);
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
    // The total of the remote directory and file lists as they stand after the refresh.
    return window.RemoteDirectories->Count() + window.RemoteFiles->Count();
}

void ListWindow::Idle(int seconds)
{
    QEventLoop loop;
    // The timer quits this local loop, so Idle returns after `seconds` with events processed
    // throughout.
    QTimer::singleShot(std::chrono::seconds(seconds), &loop, &QEventLoop::quit);
    loop.exec();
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
