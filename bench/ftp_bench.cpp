// Drives the FTP component the way the windows do (event hook set, progress
// handled) and prints one line of figures for one operation.
//
//   ftp_bench --host H --port P --user U --password W get REMOTE LOCAL [--ascii]
//   ftp_bench --host H --port P --user U --password W put LOCAL REMOTE [--ascii]
//   ftp_bench --host H --port P --user U --password W list [DIR]
//   ftp_bench --host H --port P --user U --password W list-window [DIR]
//   ftp_bench --host H --port P --user U --password W get-window NAME [DIR] [--ascii]
//   ftp_bench --host H --port P --user U --password W put-window NAME [DIR] [--ascii]
//   ftp_bench --host H --port P --user U --password W get-window --all DIR [--ascii]
//   ftp_bench --host H --port P --user U --password W put-window --all DIR [--ascii]
//
// get REMOTE LOCAL with a directory in LOCAL changes to that directory first.
// Every operation also takes --tls auto|require|off (auto, the default, is
// what the program does: TLS whenever the server offers it) and --cafile FILE
// (a PEM certificate trusted on top of the system's store), and --trace FILE
// (the dialogue with the server written to FILE, the password masked). The
// figures line says tls=1 when the session was encrypted.
// list classifies each line as the remote pane does; list-window runs the
// remote pane's listing itself on an offscreen main window. get-window and
// put-window send NAME (with --all every file) between the current local
// directory and the remote DIR (or the login directory) through the window's
// own transfer batch, the progress display on; only the batch is timed, and
// max_event_gap_ms is the longest time the window went without processing
// its events during it. files_seconds is the batch up to its last file's end,
// without the listing the batch runs afterwards: after a large upload vsftpd
// takes a third of a second to answer its next command, which that listing pays.

// ftp_bench itself runs the component's operations without the window's
// libraries, so that their start-up is not counted against the component;
// the window's operations run in ftp_window_bench beside it, which it
// becomes with the same command line.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchRun.h"
#include "core/ListingClassifier.h"

namespace {

int becomeWindowBench(char** argv)
{
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ftp_window_bench";
    ::execv(program.c_str(), argv);
    std::perror(program.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using quindo::bench::BenchRun;
    const auto options = quindo::bench::ParseOptions(argc, argv);
    const std::string& op = options.words[0];
    if (quindo::bench::IsWindowMode(op))
        return becomeWindowBench(argv);
    BenchRun run(options);
    if (!run.Connect())
        return 1;
    auto& ftp = run.ftp;
    quindo::bench::Report report;
    const auto start = std::chrono::steady_clock::now();
    if (op == "get" || op == "put") {
        ftp.BinaryTransfer = !options.ascii;
        ftp.OnFtpProgress = [&](std::int64_t done, std::int64_t, std::int16_t) {
            ++run.progressEvents;
            report.bytes = done;
        };
        if (op == "get") {
            // The component takes bare local names: a LOCAL with a directory is reached by changing to it.
            const std::filesystem::path local = options.words[2];
            if (local.has_parent_path() && ::chdir(local.parent_path().c_str()) != 0) {
                std::perror(local.parent_path().c_str());
                return 1;
            }
            ftp.GetFile(local.filename().string(), options.words[1]);
        } else {
            ftp.PutFile(options.words[1], options.words[2]);
        }
    } else {
        if (options.words.size() == 2)
            ftp.ChangeDirectory(options.words[1]);
        report.lines = 0;
        report.names = 0;
        ftp.OpenListing("", true);
        for (;;) {
            ftp.ReadCount = 512;
            const std::string line = ftp.ReadText();
            if (ftp.ReadCount == 0)
                break;
            report.bytes += static_cast<std::int64_t>(line.size());
            if (quindo::ClassifyListingLine(line, report.lines == 0).outcome != quindo::ListingOutcome::Skip)
                ++report.names;
            ++report.lines;
        }
        ftp.CloseListing();
    }
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run.Finish(report);
}
