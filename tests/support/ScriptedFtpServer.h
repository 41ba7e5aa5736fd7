#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quindo::testing {

class ServerTlsContext;

// One way a scripted server departs from its default dialogue: for the next
// `times` commands named by `verb` (every one when times < 0), it does `action`.
// `verb` may name several commands joined by '|' ("RETR|LIST"), which then
// share the count; "" stands for the greeting.
struct FaultRule {
    enum Action {
        // `text` in place of the default reply.
        Reply,
        // The same, one byte per write with a short pause between.
        ReplyInPieces,
        // The control connection is closed right after the reply.
        Close,
        // After the reply the server reads and drops whatever comes (a TLS
        // handshake after "234", say) and answers nothing more.
        Deaf,
        // Data commands: the data connection is cut (reset) after `bytes`, and 426 follows.
        DropData,
        // Data commands: after `bytes` the data connection is cut and the control
        // connection closed with no reply, like a server that goes away in mid-transfer.
        DropSession,
        // Data commands: the data connection is cut (reset) after `bytes`, and `text`
        // follows in place of the final reply ("150 ..." again, as Pure-FTPd sends,
        // and then nothing); the server goes on reading commands.
        DropDataThenReply,
        // As DropDataThenReply, but the data connection is closed in order
        // after `bytes`, under TLS without close_notify: a cut as it reads there.
        EndDataThenReply,
        // Data commands: after `bytes` the data connection stays open and silent,
        // with no final reply, until the client aborts or goes away.
        StallData,
        // Data commands: the data goes out whole, but no final reply follows.
        HoldFinalReply,
        // After the reply (after its data, for a data command) the server answers
        // nothing more: it sends `text` every `intervalMs` until the client goes
        // away, like a server that keeps saying "120 wait" or "150 still working".
        // Commands are still recorded.
        Flood,
        // `run` on the server's thread when the command arrives, before the reply.
        Run,
        // Data commands: the data connection is taken before the reply and
        // `text` goes over it in the clear, as someone on the path would slip
        // it in ahead of the TLS handshake; then the command goes on as usual.
        DataInTheClear,
        // EPSV or PASV: the reply names a port that refuses connections, as
        // behind a firewall that rejects them.
        PassiveRefused,
        // EPSV or PASV: the reply names a port that never answers, as behind a
        // firewall that drops connections: its accept queue is kept full, and
        // the kernel drops every SYN beyond it (no privilege needed).
        PassiveSilent,
        // Data commands in active mode: the server first connects from `text`
        // (another loopback address, "127.0.0.2") as a third host would, waits
        // until the client closes that connection (at most 2 s), then connects from its own.
        DataFromElsewhere,
        // The same, but the server's own connection never follows: 425 once the client has closed the other one.
        DataOnlyFromElsewhere,
    };

    std::string verb{};
    int times = -1;
    Action action = Reply;
    std::string text{};
    std::size_t bytes = 0;
    int intervalMs = 0;
    std::function<void()> run{};
};

// An FTP server that plays declared replies on a loopback address (127.0.0.1
// and a free port it picks itself, unless told) and records every command
// line it receives, exactly, so a test can reproduce a broken or unusual
// server and compare the dialogue.
//
// Every command has a default reply; the fault rules a test adds override it
// for some or all of its uses, or break the connections around it. Replies are sent as given: "\r\n" is added when
// missing, a text may hold several replies ("150 x\r\n226 y"), and "{port}", "{p1}", "{p2}" stand for the passive port
// (whole, high byte, low byte). An empty reply is silence. Data commands (LIST, NLST, RETR, STOR) whose reply starts
// with '1' run over the passive connection opened by EPSV or PASV, or over the one the server opens to the address of
// the last EPRT or PORT (active mode: after the reply), then get "226" (unless the scripted text already holds the
// final reply). While it waits for that connection the server reads no command, as vsftpd; it stops waiting when the
// client closes the control connection.
//
// Defaults: greeting 220; USER 331; PASS 230; FEAT lists AUTH TLS, UTF8 and SIZE;
// OPTS, TYPE, NOOP 200; PWD 257 "/"; CWD, CDUP, RMD, DELE 250; MKD 257;
// SIZE 213 for a file set with setFile() or stored, else 550; EPSV 229; PASV 227 with
// the server's address (an EPSV or PASV answered otherwise opens no passive port); EPRT and PORT 200 for an IPv4
// address they can read, else 501 (a refused one leaves no address for the next data command); REST 350 (the next RETR
// starts at that byte, the next STOR keeps that many bytes of the stored file); RETR 550 for an unknown file; ABOR 426
// then 226 when a stalled transfer is open, else 225; QUIT 221 and close; anything else 502. One client at a time;
// later connections are served after the first ends.
//
// Stored files (STOR, APPE, storeFile()) live as on a disk: APPE appends; RNFR gets 350 for a stored file (550
// otherwise) and RNTO right after it 250, moving the file over any other (503 without RNFR); between the two, any
// other command gets 501, as on ProFTPD, until an RNTO comes; DELE removes one;
// "SITE CHMOD 750 name" gets 200 and records the mode; other SITE commands 502. These effects follow the reply
// sent, scripted or not: a refused RNTO moves nothing. Fault rules DropData and DropSession on STOR or APPE cut the
// upload after `bytes` have arrived, which stay stored.
//
// With discardPipelined(), the server takes the first command of each read of
// the control connection and drops whatever else that read brought, as some
// servers and routers with an FTP helper on the path do: commands sent in one
// write after the first are never seen (nor recorded) and never answered.
//
// With enableTls(), AUTH TLS gets 234 and a real handshake follows (after a
// scripted reply too, when it starts with 234: whatever else that text holds
// goes out in the clear right before); PBSZ and PROT get 200, and after
// "PROT P" every data connection runs under TLS as well. With enableImplicitTls(),
// the handshake comes before the greeting instead.
class ScriptedFtpServer {
public:
    // address: an IPv4 loopback address; port 0 picks a free one (a port below
    // 1024 needs root). Throws std::runtime_error, saying why, when it cannot listen.
    explicit ScriptedFtpServer(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    std::uint16_t port() const { return port_; }

    void setGreeting(const std::string& text);
    // Serves explicit TLS with this certificate and key (PEM files); before any client connects.
    void enableTls(const std::string& certificate, const std::string& key);
    // Implicit TLS instead: the handshake comes first, the greeting after it, under TLS.
    void enableImplicitTls(const std::string& certificate, const std::string& key);
    // Handshakes the server started and that failed (a client that does not trust the certificate, say).
    std::size_t failedHandshakes() const;
    // Rules are tried in the order they were added; for each command, the first
    // one of a kind (the reply, the data connection, the control connection) that
    // names it and has uses left applies.
    void add(FaultRule rule);
    // From now on, only the first command of each read is taken (see above).
    void discardPipelined();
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
    // A file on the server's disk before the client comes, as an earlier upload would have left it.
    void storeFile(const std::string& name, const std::string& bytes, std::uint16_t mode = 0644);
    // The names of every stored file.
    std::vector<std::string> storedNames() const;
    // The mode of a stored file (storeFile's, or SITE CHMOD's since); nothing for an unknown file.
    std::optional<std::uint16_t> storedMode(const std::string& name) const;

    // Closes the client's control connection without a word, as a server does
    // with an idle session; takes effect within 50 ms (see waitForDisconnect).
    void dropSession();

    // Connections made from elsewhere (DataFromElsewhere) that the client closed without a byte.
    std::size_t turnedAway() const;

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
    struct Served;

    // The rule of one of these actions that applies to this verb, its use counted; none when none does.
    std::optional<FaultRule> take(const std::string& verb, std::initializer_list<FaultRule::Action> actions);
    void run();
    void serve(int control);
    bool handle(Served& session, const std::string& line);
    // The server's side of the control connection's handshake; false when it failed.
    bool handshake(Served& session);
    // RNFR/RNTO, DELE and SITE CHMOD change the stored files as the reply sent says.
    void applyFileEffects(Served& session, const std::string& verb, const std::string& argument,
                          const std::string& reply);
    std::string defaultReply(Served& session, const std::string& verb, const std::string& argument);
    // The data connection of a data command: taken on the passive port, or opened to the active address.
    int openData(Served& session, const std::string& verb);
    // Connects from another address first, as DataFromElsewhere asks.
    void intrude(const sockaddr_in& target, const std::string& from);
    void runData(Served& session, const std::string& verb, const std::string& argument, std::size_t restAt,
                 bool sendFinal);
    // A reply on the control connection, under TLS once the handshake is done.
    void send(Served& session, const std::string& text, bool inPieces) const;

    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
    std::size_t ignoredBytes_ = 0;
    std::string greeting_ = "220 scripted server ready";
    std::shared_ptr<const ServerTlsContext> tls_;
    bool implicitTls_ = false;
    std::size_t failedHandshakes_ = 0;
    std::size_t turnedAway_ = 0;
    std::string listing_;
    bool repeatListing_ = false;
    std::size_t listingBytesSent_ = 0;
    std::map<std::string, std::string> files_;
    std::map<std::string, std::string> stored_;
    std::map<std::string, std::uint16_t> modes_;
    std::atomic<bool> dropNow_{false};
    std::atomic<bool> discardPipelined_{false};
    std::vector<std::string> commands_;
    std::vector<std::size_t> commandReads_;  // the read that brought each command
    std::size_t reads_ = 0;                  // reads of every session so far; the server's thread only
    std::atomic<bool> connected_{false};

    std::string address_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quindo::testing
