/*
 * Drives the FTP engine from the command line to time it. ParseOptions turns the arguments into
 * Options, BenchRun builds the client and records its error and progress events, Connect times the
 * login, and Finish disconnects and prints one line of figures. The exit status is 0 on success, 1
 * for a failing error code, and 2 for a bad command line or an unwritable trace.
 */
#include "bench/BenchRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/Trace.h"

namespace quindo::bench {

namespace {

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

// Called in BenchRun's initializer list with the options argument, because ftp is declared before
// m_options and is built while m_options is still empty.
engine::FtpSettings settingsFor(const Options& options)
{
    engine::FtpSettings settings;
    settings.tlsMode = options.tls;
    settings.extraTrustFile = options.caFile;
    return settings;
}

}  // namespace

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and moves the loop's index past it; an
        // option given last, with nothing after it, ends in the usage.
        auto value = [&]() -> std::string {
            if (++i >= argc)
                usage();
            return argv[i];
        };
        // Numbers are read with atof and atoi, so a value that is not a number becomes 0. Any
        // argument not matched here, even one that starts with two dashes, becomes an operand
        // word.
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
                options.tls = engine::TlsMode::Auto;
            else if (mode == "require")
                options.tls = engine::TlsMode::Require;
            else if (mode == "off")
                options.tls = engine::TlsMode::Off;
            else
                usage();
        } else
            options.words.push_back(arg);
    }
    if (options.words.empty())
        usage();
    const auto& op = options.words[0];
    // Flags may stand anywhere, since they never reach words. For example, get-window --all /pub
    // leaves the words get-window and /pub, which is valid; get-window NAME /pub is valid only
    // without --all; list takes at most one directory.
    const bool valid = ((op == "get" || op == "put") && options.words.size() == 3)
        || ((op == "list" || op == "list-window") && options.words.size() <= 2)
        || ((op == "get-window" || op == "put-window")
            && (options.words.size() == 2 || (!options.all && options.words.size() == 3)));
    if (!valid)
        usage();
    return options;
}

bool IsWindowMode(const std::string& operation)
{
    return operation == "list-window" || operation == "get-window" || operation == "put-window";
}

BenchRun::BenchRun(const Options& options) : ftp(settingsFor(options)), m_options(options)
{
    if (!options.traceFile.empty() && !engine::trace::start(options.traceFile)) {
        std::fprintf(stderr, "ftp_bench: cannot write the trace to %s\n", options.traceFile.c_str());
        std::exit(2);
    }
    ftp.setEventHook([this] {
        ++m_hookCalls;
        if (m_events)
            m_events();
    });
    // Only the last error is kept; a non-empty server reply is appended in brackets after the
    // description.
    ftp.OnFtpError = [this](std::int16_t code, const std::string& description, const std::string& reply) {
        m_lastError = code;
        m_lastDescription = description + (reply.empty() ? "" : " [" + reply + "]");
    };
    ftp.OnFtpProgress = [this](std::int64_t, std::int64_t, std::int16_t) { ++progressEvents; };
    ftp.ServerHost = options.host;
    ftp.ServerPort = options.port;
    ftp.LoginUser = options.user;
    ftp.LoginPassword = options.password;
}

bool BenchRun::Connect()
{
    const auto start = std::chrono::steady_clock::now();
    ftp.Connect();
    m_loginSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Success is judged by the connected state, not by a return value; the code printed is 0 when
    // no error event came.
    if (!ftp.IsConnected()) {
        std::fprintf(stderr, "connect: %d %s\n", m_lastError, m_lastDescription.c_str());
        return false;
    }
    return true;
}

int BenchRun::Finish(const Report& report)
{
    // The error code and the encryption state are read before Disconnect, so the line reports the
    // session as the operation left it.
    const std::int16_t code = m_lastError;
    const bool encrypted = ftp.IsEncrypted();
    ftp.Disconnect();

    const std::string& op = m_options.words[0];
    // MBps is millions of bytes per second: 50,000,000 bytes in 2 s prints 25.0, and zero seconds
    // prints 0.0 instead of dividing.
    std::printf("op=%s bytes=%lld seconds=%.3f MBps=%.1f code=%d", op.c_str(), static_cast<long long>(report.bytes),
                report.seconds, report.seconds > 0 ? static_cast<double>(report.bytes) / report.seconds / 1e6 : 0.0,
                code);
    // A count of -1 marks figures the operation did not produce, and they are left out of the
    // line.
    if (report.lines >= 0)
        std::printf(" lines=%ld names=%ld", report.lines, report.names);
    if (report.files >= 0)
        std::printf(" files=%ld files_seconds=%.3f max_event_gap_ms=%.1f", report.files, report.filesSeconds,
                    report.maxGapMs);
    std::printf(" login_seconds=%.3f hook_calls=%ld progress_events=%ld tls=%d\n", m_loginSeconds, m_hookCalls,
                progressEvents, encrypted ? 1 : 0);
    // Codes below FtpError::FirstFailure, including 0 when no error came, count as success.
    if (code >= FtpError::FirstFailure) {
        std::fprintf(stderr, "%s\n", m_lastDescription.c_str());
        return 1;
    }
    return 0;
}

}  // namespace quindo::bench
