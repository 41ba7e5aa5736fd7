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

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/ListWindowBench.h"
#include "bench/TransferWindowBench.h"
#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpClient.h"
#include "connection/engine/Trace.h"
#include "core/ListingClassifier.h"

namespace {

struct Options {
    std::string host = "127.0.0.1";
    double port = 21;
    std::string user = "anonymous";
    std::string password = "quindo@";
    bool ascii = false;
    bool all = false;
    int idleSeconds = 0;  // list-window: the window stays up, connected and idle, this long afterwards
    quindo::engine::TlsMode tls = quindo::engine::TlsMode::Auto;
    std::string caFile;
    std::string traceFile;
    std::vector<std::string> words;  // operation and its operands
};

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: ftp_bench --host H --port P --user U --password W get REMOTE LOCAL [--ascii]\n"
                 "       ftp_bench ... put LOCAL REMOTE [--ascii]\n"
                 "       ftp_bench ... list [DIR]\n"
                 "       ftp_bench ... list-window [DIR] [--idle SECONDS]\n"
                 "       ftp_bench ... get-window NAME [DIR] [--ascii]\n"
                 "       ftp_bench ... put-window NAME [DIR] [--ascii]\n"
                 "       ftp_bench ... get-window --all DIR [--ascii]\n"
                 "       ftp_bench ... put-window --all DIR [--ascii]\n"
                 "options: --tls auto|require|off  --cafile FILE  --trace FILE\n");
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (++i >= argc)
                usage();
            return argv[i];
        };
        if (arg == "--host")
            options.host = value();
        else if (arg == "--port")
            options.port = std::atof(value().c_str());
        else if (arg == "--user")
            options.user = value();
        else if (arg == "--password")
            options.password = value();
        else if (arg == "--ascii")
            options.ascii = true;
        else if (arg == "--all")
            options.all = true;
        else if (arg == "--idle")
            options.idleSeconds = std::atoi(value().c_str());
        else if (arg == "--cafile")
            options.caFile = value();
        else if (arg == "--trace")
            options.traceFile = value();
        else if (arg == "--tls") {
            const std::string mode = value();
            if (mode == "auto")
                options.tls = quindo::engine::TlsMode::Auto;
            else if (mode == "require")
                options.tls = quindo::engine::TlsMode::Require;
            else if (mode == "off")
                options.tls = quindo::engine::TlsMode::Off;
            else
                usage();
        } else
            options.words.push_back(arg);
    }
    if (options.words.empty())
        usage();
    const auto& op = options.words[0];
    const bool valid = ((op == "get" || op == "put") && options.words.size() == 3)
        || ((op == "list" || op == "list-window") && options.words.size() <= 2)
        || ((op == "get-window" || op == "put-window")
            && (options.words.size() == 2 || (!options.all && options.words.size() == 3)));
    if (!valid)
        usage();
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    if (!options.traceFile.empty() && !quindo::engine::trace::start(options.traceFile)) {
        std::fprintf(stderr, "ftp_bench: cannot write the trace to %s\n", options.traceFile.c_str());
        return 2;
    }
    quindo::engine::FtpSettings settings;
    settings.tlsMode = options.tls;
    settings.extraTrustFile = options.caFile;
    quindo::engine::FtpClient ftp(settings);
    std::unique_ptr<quindo::bench::ListWindow> window;
    if (options.words[0] == "list-window")
        window = std::make_unique<quindo::bench::ListWindow>(argc, argv, ftp);
    std::int16_t lastError = 0;
    std::string lastDescription;
    long hookCalls = 0;
    long progressEvents = 0;
    std::unique_ptr<quindo::bench::TransferWindow> transferWindow;
    // Each slice of window events: when it started and ended.
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> slices;
    ftp.setEventHook([&] {
        ++hookCalls;
        if (!window && !transferWindow)
            return;
        const auto begin = Clock::now();
        quindo::bench::TransferWindow::ProcessEvents();
        if (transferWindow)
            slices.emplace_back(begin, Clock::now());
    });
    ftp.OnFtpError = [&](std::int16_t code, const std::string& description, const std::string& reply) {
        lastError = code;
        lastDescription = description + (reply.empty() ? "" : " [" + reply + "]");
    };
    ftp.OnFtpProgress = [&](std::int64_t, std::int64_t, std::int16_t) { ++progressEvents; };
    ftp.ServerHost = options.host;
    ftp.ServerPort = options.port;
    ftp.LoginUser = options.user;
    ftp.LoginPassword = options.password;
    const auto connectStart = std::chrono::steady_clock::now();
    ftp.Connect();
    const double loginSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - connectStart).count();
    if (!ftp.IsConnected()) {
        std::fprintf(stderr, "connect: %d %s\n", lastError, lastDescription.c_str());
        return 1;
    }

    const auto& op = options.words[0];
    std::int64_t bytes = 0;
    long lines = 0;
    long names = 0;
    long files = 0;
    double windowSeconds = -1;
    const auto start = std::chrono::steady_clock::now();
    double maxGapMs = -1;
    double filesSeconds = -1;
    if (op == "get-window" || op == "put-window") {
        const std::string name = options.all ? std::string() : options.words[1];
        const std::string dir = options.all ? options.words[1] : options.words.size() == 3 ? options.words[2] : "";
        if (!dir.empty())
            ftp.ChangeDirectory(dir);
        std::int64_t done = 0;
        std::int64_t fileBytes = 0;
        Clock::time_point lastFileEnd{};
        transferWindow = std::make_unique<quindo::bench::TransferWindow>(
            argc, argv, ftp, ftp.OnFtpError, [&](std::int64_t d, std::int64_t, std::int16_t percent) {
                ++progressEvents;
                fileBytes = d;
                if (percent == 100) {
                    done += fileBytes;
                    fileBytes = 0;
                    lastFileEnd = Clock::now();
                }
            });
        ftp.setEventPoster(quindo::bench::TransferWindow::Post);
        const int selected = op == "get-window" ? transferWindow->Download(name, !options.ascii)
                                                : transferWindow->Upload(name, !options.ascii);
        if (selected == 0) {
            std::fprintf(stderr, "%s is not listed in the %s pane\n", options.all ? "no file" : name.c_str(),
                         op == "get-window" ? "remote" : "local");
            return 1;
        }
        bytes = done + fileBytes;
        files = selected;
        windowSeconds = transferWindow->Seconds();
        filesSeconds = std::chrono::duration<double>(lastFileEnd - transferWindow->BatchStart()).count();
        // The longest stretch of the batch without a slice of window events.
        auto last = transferWindow->BatchStart();
        Clock::duration longest{};
        for (const auto& [begin, end] : slices) {
            if (end < transferWindow->BatchStart() || begin > transferWindow->BatchEnd())
                continue;
            longest = std::max(longest, begin - last);
            last = end;
        }
        longest = std::max(longest, transferWindow->BatchEnd() - last);
        maxGapMs = std::chrono::duration<double, std::milli>(longest).count();
    } else if (op == "get" || op == "put") {
        ftp.BinaryTransfer = !options.ascii;
        std::int64_t done = 0;
        ftp.OnFtpProgress = [&](std::int64_t d, std::int64_t, std::int16_t) {
            ++progressEvents;
            done = d;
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
        bytes = done;
    } else if (op == "list-window") {
        if (options.words.size() == 2)
            ftp.ChangeDirectory(options.words[1]);
        names = window->Refresh();
        lines = window->Lines();
        bytes = window->Bytes();
    } else {
        if (options.words.size() == 2)
            ftp.ChangeDirectory(options.words[1]);
        ftp.OpenListing("", true);
        for (;;) {
            ftp.ReadCount = 512;
            const std::string line = ftp.ReadText();
            if (ftp.ReadCount == 0)
                break;
            bytes += static_cast<std::int64_t>(line.size());
            if (quindo::ClassifyListingLine(line, lines == 0).outcome != quindo::ListingOutcome::Skip)
                ++names;
            ++lines;
        }
        ftp.CloseListing();
    }
    const double seconds = windowSeconds >= 0
        ? windowSeconds
        : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (window && options.idleSeconds > 0)
        window->Idle(options.idleSeconds);
    const std::int16_t code = lastError;
    const bool encrypted = ftp.IsEncrypted();
    ftp.Disconnect();

    std::printf("op=%s bytes=%lld seconds=%.3f MBps=%.1f code=%d", op.c_str(), static_cast<long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0, code);
    if (op == "list" || op == "list-window")
        std::printf(" lines=%ld names=%ld", lines, names);
    if (maxGapMs >= 0)
        std::printf(" files=%ld files_seconds=%.3f max_event_gap_ms=%.1f", files, filesSeconds, maxGapMs);
    std::printf(" login_seconds=%.3f hook_calls=%ld progress_events=%ld tls=%d\n", loginSeconds, hookCalls,
                progressEvents, encrypted ? 1 : 0);
    if (code >= quindo::FtpError::FirstFailure) {
        std::fprintf(stderr, "%s\n", lastDescription.c_str());
        return 1;
    }
    return 0;
}
