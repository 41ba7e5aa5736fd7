/*
 * Writes a process-wide trace file. An atomic flag lets every entry point return at once while
 * tracing is off, and a mutex guards the descriptor so that each call's block of lines is written
 * whole. Commands pass through shownCommand, and every logged byte passes through appendVisible.
 */
#include "connection/engine/Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <ctime>
#include <mutex>

#include "core/FileDescriptor.h"

namespace quindo::engine::trace {

namespace {

// Relaxed loads suffice because writeBlock checks the descriptor again under the mutex, so a call
// that saw the flag still set after stop() writes nothing.
std::atomic<bool> active{false};
std::mutex fileMutex;
UniqueFd file;  // guarded by fileMutex

bool startsWithVerb(std::string_view line, std::string_view verb)
{
    // The verb must be the whole line or be followed by a space, and only the line's bytes are
    // upper-cased, so the verb must be given in upper case: "pass x" matches PASS, "PASSWORD x"
    // does not.
    if (line.size() < verb.size() || (line.size() > verb.size() && line[verb.size()] != ' '))
        return false;
    for (std::size_t i = 0; i < verb.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) != verb[i])
            return false;
    }
    return true;
}

// "2026-12-14 07:01:02.345 " in local time.
std::string timestamp()
{
    const auto now = std::chrono::system_clock::now();
    const auto time = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&time, &local);
    char text[40];
    const auto n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d ", static_cast<int>(millis));
    return text;
}

// A server's bytes go in as they came, except control characters, which
// could fake a line of their own in the file.
void appendVisible(std::string& out, std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes at 0x80 and above pass unchanged; a control byte such as 0x1B becomes the four
        // characters \x1B.
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else {
            out += c;
        }
    }
}

void writeBlock(const std::string& block)
{
    std::lock_guard lock(fileMutex);
    if (file)
        WriteAll(file.get(), block.data(), block.size());
}

// Each line of text (LF or CR LF ends) as its own line of the trace.
void writeLines(std::string_view prefix, std::string_view text, bool commands)
{
    std::string block;
    // One stamp serves every line of the call, and the lines go out as one block under the mutex,
    // so another thread's lines cannot land between them.
    const std::string stamp = timestamp();
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Empty command lines are dropped, while empty reply lines are kept; a last line without
        // LF is still written.
        if (commands && line.empty())
            continue;
        block += stamp;
        block += prefix;
        appendVisible(block, commands ? std::string_view(shownCommand(line)) : line);
        block += '\n';
    }
    writeBlock(block);
}

}  // namespace

bool start(const std::string& path)
{
    // O_NOFOLLOW refuses a symbolic link as the last path part, and fchmod sets 0600 even on an
    // existing file, where open's mode has no effect.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd || ::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
        return false;
    std::lock_guard lock(fileMutex);
    file = std::move(fd);
    active.store(true, std::memory_order_relaxed);
    return true;
}

void stop()
{
    std::lock_guard lock(fileMutex);
    // The flag drops first so new calls stop at on(); the descriptor closes under the lock, after
    // any block being written.
    active.store(false, std::memory_order_relaxed);
    file.reset();
}

bool on()
{
    return active.load(std::memory_order_relaxed);
}

void sent(std::string_view wire)
{
    if (on())
        writeLines("> ", wire, true);
}

void received(std::string_view replyText)
{
    if (on())
        writeLines("< ", replyText, false);
}

void note(std::string_view what, std::string_view detail)
{
    if (!on())
        return;
    std::string line = timestamp() + "* ";
    line += what;
    line += ": ";
    appendVisible(line, detail);
    line += '\n';
    writeBlock(line);
}

std::string shownCommand(std::string_view line)
{
    for (const std::string_view secret : {"PASS", "ACCT"}) {
        if (startsWithVerb(line, secret))
            return std::string(line.substr(0, secret.size())) + " ****";
    }
    return std::string(line);
}

}  // namespace quindo::engine::trace
