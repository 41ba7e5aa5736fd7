#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/engine/FtpClient.h"
#include "connection/engine/FtpSettings.h"

namespace quindo::bench {

struct Options {
    std::string host = "127.0.0.1";
    double port = 21;
    std::string user = "anonymous";
    std::string password = "quindo@";
    bool ascii = false;
    bool all = false;
    int idleSeconds = 0;  // list-window: the window stays up, connected and idle, this long afterwards
    engine::TlsMode tls = engine::TlsMode::Auto;
    std::string caFile;
    std::string traceFile;
    std::vector<std::string> words;  // operation and its operands
};

// The command line of ftp_bench (see README.md); a wrong one ends the process with the usage.
Options ParseOptions(int argc, char** argv);
// list-window, get-window and put-window run on the program's main window.
bool IsWindowMode(const std::string& operation);

// What the figures line says beyond the operation's bytes and time.
struct Report {
    std::int64_t bytes = 0;
    double seconds = 0;
    long lines = -1;  // listings: lines delivered and names they held
    long names = -1;
    long files = -1;  // window batches: files, the time to the last file's end, the longest event gap
    double filesSeconds = 0;
    double maxGapMs = 0;
};

// The component driven as the windows drive it: an event hook (counted, and
// running the window's events where there is one), the errors recorded, the
// login timed; one line of figures at the end.
class BenchRun {
public:
    explicit BenchRun(const Options& options);

    // Logs in; false, with the reason on standard error, when no session opened.
    bool Connect();
    // What the event hook runs besides counting its calls.
    void SetEvents(std::function<void()> events) { m_events = std::move(events); }
    // Disconnects and prints the figures line; the process's exit status.
    int Finish(const Report& report);

    engine::FtpClient ftp;
    long progressEvents = 0;

private:
    Options m_options;
    std::function<void()> m_events;
    std::int16_t m_lastError = 0;
    std::string m_lastDescription;
    long m_hookCalls = 0;
    double m_loginSeconds = 0;
};

}  // namespace quindo::bench
