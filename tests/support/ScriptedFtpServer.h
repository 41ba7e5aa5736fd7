#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quindo::testing {

// An FTP server that plays declared replies on 127.0.0.1 (a free port it
// picks itself) and records every command line it receives, exactly, so a
// test can reproduce a broken or unusual server and compare the dialogue.
//
// Every command has a default reply that a test overrides for some or all of
// its uses. Replies are sent as given: "\r\n" is added when missing, a text
// may hold several replies ("150 x\r\n226 y"), and "{port}", "{p1}", "{p2}"
// stand for the passive port (whole, high byte, low byte). An empty reply is
// silence. Data commands (LIST, NLST, RETR, STOR) whose reply starts with '1'
// run over the passive connection opened by EPSV or PASV, then get "226"
// (unless the scripted text already holds the final reply). While it waits
// for that connection the server reads no command, as vsftpd; it stops
// waiting when the client closes the control connection.
//
// Defaults: greeting 220; USER 331; PASS 230; FEAT lists AUTH TLS, UTF8 and SIZE;
// OPTS, TYPE, NOOP 200; PWD 257 "/"; CWD, CDUP, RMD, DELE 250; MKD 257;
// SIZE 213 for a file set with setFile(), else 550; EPSV 229; PASV 227 with
// 127,0,0,1 (an EPSV or PASV answered otherwise opens no passive port); REST 350 (the next RETR starts at that
// byte); RETR 550 for an unknown file; ABOR 426 then 226 when a stalled transfer is open, else 225; QUIT 221 and
// close; anything else 502. One client at a time; later connections are served after the first ends.
class ScriptedFtpServer {
public:
    ScriptedFtpServer();
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    std::uint16_t port() const { return port_; }

    void setGreeting(const std::string& text);
    // The reply to the next `times` commands with this verb (every one when times < 0).
    void reply(const std::string& verb, const std::string& text, int times = -1);
    // Like reply(), but the text goes out one byte per write, with a short pause between.
    void replyInPieces(const std::string& verb, const std::string& text, int times = -1);
    // The control connection is closed right after replying to this verb.
    void closeAfter(const std::string& verb);
    // After replying to this verb the server reads and drops whatever comes
    // (a TLS handshake after "234", say) and answers nothing more.
    void deafAfter(const std::string& verb);
    // Bytes received while deaf.
    std::size_t ignoredBytes() const;

    void setListing(const std::string& bytes);
    // LIST sends its listing over and over, a listing with no end, until the
    // client cuts the data connection (or past 16 GiB); LIST then gets 426.
    void repeatListing();
    // Bytes of listing sent so far.
    std::size_t listingBytesSent() const;
    void setFile(const std::string& name, const std::string& bytes);
    // What the client stored with STOR under that name (empty if nothing).
    std::string storedFile(const std::string& name) const;

    // RETR and LIST: the data connection is cut (reset) after that many bytes
    // and 426 follows; for the next `times` of them (every one when times < 0).
    void dropDataAfter(std::size_t bytes, int times = -1);
    // RETR: after that many bytes the data connection is cut and the control
    // connection closed with no reply, like a server that goes away in mid-transfer;
    // for the next `times` of them.
    void dropSessionAfter(std::size_t bytes, int times = 1);
    // Closes the client's control connection without a word, as a server does
    // with an idle session; takes effect within 50 ms (see waitForDisconnect).
    void dropSession();
    // RETR and LIST: after that many bytes the data connection stays open and silent,
    // with no final reply, until the client aborts or goes away.
    void stallDataAfter(std::size_t bytes);

    // After replying to this verb (after its data, for a data command; "" for
    // the greeting) the server answers nothing more: it sends `line` every
    // intervalMs until the client goes away, like a server that keeps saying
    // "120 wait" or "150 still working". Commands are still recorded.
    void floodAfter(const std::string& verb, const std::string& line, int intervalMs);
    // Runs action on the server's thread when this verb arrives, before the reply.
    void onCommand(const std::string& verb, std::function<void()> action);
    // RETR and LIST: the data goes out whole, but no final reply follows.
    void holdFinalReply(const std::string& verb);

    // Every command line received so far, without its line end.
    std::vector<std::string> commands() const;
    // The same lines grouped by the read of the control connection that
    // brought them. On loopback a short write arrives in one read, and a line
    // sent only once a reply came never shares a read with the command that
    // reply answers: lines in one group were sent without waiting for each other.
    std::vector<std::vector<std::string>> commandsByRead() const;
    // Waits (at most timeoutMs) until the client's connection is closed; true if it was.
    bool waitForDisconnect(int timeoutMs) const;

private:
    struct Rule {
        std::string verb;
        std::string text;
        int times;
        bool inPieces;
    };
    struct Served;

    void run();
    void serve(int control);
    bool handle(Served& session, const std::string& line);
    void startFloodAfter(Served& session, const std::string& verb);
    std::string defaultReply(Served& session, const std::string& verb, const std::string& argument);
    void runData(Served& session, const std::string& verb, const std::string& argument, std::size_t restAt,
                 bool sendFinal);
    void send(int fd, const std::string& text, bool inPieces) const;

    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<std::string> closeAfter_;
    std::vector<std::string> deafAfter_;
    std::size_t ignoredBytes_ = 0;
    std::string greeting_ = "220 scripted server ready";
    std::string listing_;
    bool repeatListing_ = false;
    std::size_t listingBytesSent_ = 0;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::string> stored_;
    std::size_t dropAfter_ = 0;
    int dropTimes_ = 0;
    std::size_t dropSessionAfter_ = 0;
    int dropSessionTimes_ = 0;
    std::atomic<bool> dropNow_{false};
    std::size_t stallAfter_ = 0;
    bool stall_ = false;
    std::string floodVerb_;
    std::string floodLine_;
    int floodMs_ = 0;
    bool flood_ = false;
    std::vector<std::string> holdFinal_;
    std::map<std::string, std::function<void()>> actions_;
    std::vector<std::string> commands_;
    std::vector<std::size_t> commandReads_;  // the read that brought each command
    std::size_t reads_ = 0;                  // reads of every session so far; the server's thread only
    std::atomic<bool> connected_{false};

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quindo::testing
