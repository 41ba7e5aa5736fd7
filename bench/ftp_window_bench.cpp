// ftp_window_bench: the window's operations of ftp_bench (list-window,
// get-window, put-window; see ftp_bench.cpp and README.md), on the program's
// own main window, offscreen. ftp_bench runs it for those operations.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchRun.h"
#include "bench/ListWindowBench.h"
#include "bench/TransferWindowBench.h"

int main(int argc, char** argv)
{
    using quindo::bench::BenchRun;
    using Clock = std::chrono::steady_clock;
    const auto options = quindo::bench::ParseOptions(argc, argv);
    const std::string& op = options.words[0];
    // The window operations need the window libraries, which only this program loads; every other
    // operation is refused with exit code 2.
    if (!quindo::bench::IsWindowMode(op)) {
        std::fprintf(stderr, "ftp_window_bench runs list-window, get-window and put-window; ftp_bench runs %s\n",
                     op.c_str());
        return 2;
    }
    BenchRun run(options);
    auto& ftp = run.ftp;
    // list-window builds its window before Connect, so the event hook already has a window to run
    // events for during login.
    std::unique_ptr<quindo::bench::ListWindow> window;
    if (op == "list-window")
        window = std::make_unique<quindo::bench::ListWindow>(argc, argv, ftp);
    std::unique_ptr<quindo::bench::TransferWindow> transferWindow;
    // Each slice of window events during a batch: when it started and ended.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> slices;
    // Window events run only once a window exists. The slices are recorded only for transfers,
    // where they later measure the gaps in event processing.
    run.SetEvents([&] {
        if (!window && !transferWindow)
            return;
        const auto begin = Clock::now();
        quindo::bench::TransferWindow::ProcessEvents();
        if (transferWindow)
            slices.emplace_back(begin, Clock::now());
    });
    if (!run.Connect())
        return 1;

    quindo::bench::Report report;
    if (op == "get-window" || op == "put-window") {
        // With --all, words[1] is the directory and the name is empty, meaning every file.
        // Otherwise "get-window a.bin /pub" gives name "a.bin" and directory "/pub", and a missing
        // third word leaves the login directory.
        const std::string name = options.all ? std::string() : options.words[1];
        const std::string dir = options.all ? options.words[1] : options.words.size() == 3 ? options.words[2] : "";
        if (!dir.empty())
            ftp.ChangeDirectory(dir);
        std::int64_t done = 0;
        std::int64_t fileBytes = 0;
        Clock::time_point lastFileEnd{};
        transferWindow = std::make_unique<quindo::bench::TransferWindow>(
            argc, argv, ftp, ftp.OnFtpError, [&](std::int64_t d, std::int64_t, std::int16_t percent) {
                ++run.progressEvents;
                fileBytes = d;
                // A percent of 100 ends a file: its bytes move into done and its end time is
                // noted. For files of 10 and 20 bytes, done ends at 30. A file that never reached
                // 100 is still counted at report time through fileBytes.
                if (percent == 100) {
                    done += fileBytes;
                    fileBytes = 0;
                    lastFileEnd = Clock::now();
                }
            });
        // Set once the window exists, so posted events go through its event loop.
        ftp.setEventPoster(quindo::bench::TransferWindow::Post);
        const int selected = op == "get-window" ? transferWindow->Download(name, !options.ascii)
                                                : transferWindow->Upload(name, !options.ascii);
        if (selected == 0) {
            std::fprintf(stderr, "%s is not listed in the %s pane\n", options.all ? "no file" : name.c_str(),
                         op == "get-window" ? "remote" : "local");
            return 1;
        }
        report.bytes = done + fileBytes;
        report.files = selected;
        report.seconds = transferWindow->Seconds();
        // Measures up to the last file's 100% event, leaving out the listing the batch runs
        // afterwards.
        report.filesSeconds = std::chrono::duration<double>(lastFileEnd - transferWindow->BatchStart()).count();
        // The longest stretch of the batch without a slice of window events.
        auto last = transferWindow->BatchStart();
        Clock::duration longest{};
        // Slices wholly outside the batch are skipped. Each gap runs from the previous slice's
        // end, or from the batch start, to the next slice's begin. For a batch from 0 to 100 ms
        // with slices at 10–12 and 50–51 ms, the gaps are 10 and 38 ms.
        for (const auto& [begin, end] : slices) {
            if (end < transferWindow->BatchStart() || begin > transferWindow->BatchEnd())
                continue;
            longest = std::max(longest, begin - last);
            last = end;
        }
        // The tail from the last slice to the batch's end counts too; in the example above it is
        // 49 ms, so 49 is reported.
        longest = std::max(longest, transferWindow->BatchEnd() - last);
        report.maxGapMs = std::chrono::duration<double, std::milli>(longest).count();
    } else {
        const auto start = Clock::now();
        if (options.words.size() == 2)
            ftp.ChangeDirectory(options.words[1]);
        // The directory change and the window's whole listing path fall inside the timed span.
        report.names = window->Refresh();
        report.lines = window->Lines();
        report.bytes = window->Bytes();
        report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // The idle period comes after the clock stops, so it never adds to the seconds reported.
        if (options.idleSeconds > 0)
            window->Idle(options.idleSeconds);
    }
    return run.Finish(report);
}
