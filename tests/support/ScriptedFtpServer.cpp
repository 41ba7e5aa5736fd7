/*
 * A scripted FTP server that runs on its own thread and serves one control connection at a time on
 * an IPv4 address. Tests set the greeting, files, a listing, TLS and FaultRules from their own
 * thread; every such setting is shared with the server thread under mutex_. Each session flows run
 * → serve → handle, and handle picks a reply from a matching rule or from defaultReply, applies
 * the reply's effect on the in-memory files, sends it, and calls runData for a preliminary 1xx
 * reply to a data command. Uploads, renames, deletes and modes change stored_ and modes_, and the
 * commands, their read grouping and counters can be read back afterwards.
 */
#include "tests/support/ScriptedFtpServer.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/support/ServerTls.h"

namespace quindo::testing {

namespace {

// The poll slice for accept and control reads, so stop_, dropSession() and floods are noticed
// within 50 ms.
constexpr int SliceMs = 50;
// The upper bound for waiting on a data connection and for the client to acknowledge data.
constexpr int DataWaitMs = 5000;

// Listens on host (an IPv4 address) at port, 0 for a free one; port is set to the one taken.
int listenOn(const std::string& host, std::uint16_t& port, int backlog = 8)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        ::close(fd);
        throw std::runtime_error("the scripted server takes an IPv4 address, not " + host);
    }
    // SO_REUSEADDR lets a fixed port be bound again while old connections on it are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is saved before close, which could overwrite it.
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("the scripted server cannot listen on " + host + ":" + std::to_string(port) + ": "
                                 + why);
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Every wait on a connection of the server ends within 5 s.
void bound(int fd)
{
    // SO_SNDTIMEO and SO_RCVTIMEO make a blocked send or recv fail after 5 s instead of hanging
    // the server thread.
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // TCP_NODELAY sends each small write at once, so replies sent in pieces really arrive apart,
    // and commandsByRead sees the client's own grouping.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int acceptWithin(int listener, int timeoutMs)
{
    // Polls first so the accept can wait at most timeoutMs; a timeout or a poll error gives -1.
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return -1;
    // Every accepted connection gets the timeouts and TCP_NODELAY of bound().
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        bound(fd);
    return fd;
}

// Builds a sockaddr_in without checking the host; the callers pass an address that has already
// parsed or a literal one.
sockaddr_in ipv4(const std::string& host, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

// A listener whose accept queue is full (backlog 0 holds one connection,
// which nobody accepts): Linux drops every further SYN, so a connect to it
// never completes, as behind a firewall that drops them. The fillers must stay open.
int silentListener(const std::string& host, std::uint16_t& port, std::vector<int>& fillers)
{
    // Backlog 0 lets the queue hold a single connection that is never accepted.
    const int fd = listenOn(host, port, 0);
    const sockaddr_in to = ipv4(host, port);
    // Opens at most 8 fillers and stops as soon as one connect is still pending after 200 ms,
    // because its SYN was dropped and the queue is shown to be full.
    for (int i = 0; i < 8; ++i) {
        // Non-blocking, so connect returns at once and poll decides whether it completed.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        fillers.push_back(filler);
        ::connect(filler, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        pollfd p{filler, POLLOUT, 0};
        // A connect still pending: its SYN was dropped, the queue is full.
        if (::poll(&p, 1, 200) <= 0)
            break;
    }
    return fd;
}

// The address of EPRT |1|host|port| (RFC 2428; IPv4 only, as the server) or
// PORT h1,h2,h3,h4,p1,p2 (RFC 959); none when it cannot be read.
std::optional<sockaddr_in> activeAddress(const std::string& verb, const std::string& argument)
{
    std::string host;
    unsigned long port = 0;
    if (verb == "EPRT") {
        if (argument.size() < 2)
            return std::nullopt;
        std::vector<std::string> fields;
        for (std::size_t start = 1, end = 0; (end = argument.find(argument[0], start)) != std::string::npos;
             start = end + 1)
            fields.push_back(argument.substr(start, end - start));
        // At most 5 digits keeps stoul from overflowing; the range above 65535 is rejected further
        // down.
        if (fields.size() != 3 || fields[0] != "1" || fields[2].empty()
            || fields[2].find_first_not_of("0123456789") != std::string::npos || fields[2].size() > 5)
            return std::nullopt;
        host = fields[1];
        port = std::stoul(fields[2]);
    } else {
        unsigned h[4] = {};
        unsigned p[2] = {};
        char end = 0;
        if (std::sscanf(argument.c_str(), "%u,%u,%u,%u,%u,%u%c", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1], &end) != 6
            || std::max({h[0], h[1], h[2], h[3], p[0], p[1]}) > 255)
            return std::nullopt;
        host =
            std::to_string(h[0]) + "." + std::to_string(h[1]) + "." + std::to_string(h[2]) + "." + std::to_string(h[3]);
        port = p[0] * 256 + p[1];
    }
    // The address is only a template for family and port; the host is parsed into it just below,
    // and port 0 or an unparsable host gives no address.
    sockaddr_in address = ipv4("0.0.0.0", static_cast<std::uint16_t>(port));
    if (port == 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return std::nullopt;
    return address;
}

// A connection from the address from to target, or -1.
int connectFrom(const std::string& from, const sockaddr_in& target)
{
    // Binding the local end to `from` makes the client see that source address; the send timeout
    // from bound() also limits the connect on Linux.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bound(fd);
    const sockaddr_in local = ipv4(from, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The data connection for a data command, at most DataWaitMs; given up as
// soon as the client closes the control connection, as a real server's
// process for that session would end. Commands that come meanwhile wait.
int acceptData(int listener, int control)
{
    // POLLRDHUP on the control socket fires when the client closes or half-closes it; any event
    // there, including errors, gives up on the data connection.
    pollfd p[2] = {{listener, POLLIN, 0}, {control, POLLRDHUP, 0}};
    if (::poll(p, 2, DataWaitMs) <= 0 || p[1].revents != 0)
        return -1;
    // The listener is already readable, so accept does not wait.
    return acceptWithin(listener, 0);
}

bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; a send
        // timeout also ends with false.
        const auto n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void closeWithReset(int fd)
{
    // Linger on with a zero timeout makes close send a TCP reset and drop unsent bytes instead of
    // ending with a FIN.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
}

// Until the peer has acknowledged every byte sent (at most DataWaitMs): a
// reset right after would race the bytes, and a test could not know how many arrived.
void waitUntilAcknowledged(int fd)
{
    // SIOCOUTQ reports the bytes still unacknowledged in the send queue; the loop sleeps 1 ms per
    // round for up to DataWaitMs rounds and stops early if the ioctl fails.
    int unacknowledged = 0;
    for (int waited = 0; waited < DataWaitMs; ++waited) {
        if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Matches verb against a '|'-separated list; for example, "STOR|APPE" names both STOR and APPE. An
// empty list matches only the empty verb used for rules that apply when a session starts.
bool names(const std::string& verbs, const std::string& verb)
{
    if (verbs.empty() || verb.empty())
        return verbs == verb;
    std::size_t start = 0;
    for (auto bar = verbs.find('|');; bar = verbs.find('|', start)) {
        // compare checks the whole piece against verb, so "STO" does not match "STOR".
        if (verbs.compare(start, bar == std::string::npos ? std::string::npos : bar - start, verb) == 0)
            return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

std::string commas(std::string address)
{
    std::replace(address.begin(), address.end(), '.', ',');
    return address;
}

}  // namespace

// Per-session state that lives for one call of serve. It owns the passive listener, the fillers
// and the stalled and early data connections and closes them when destroyed; run() closes the
// control socket itself.
struct ScriptedFtpServer::Served {
    int control = -1;
    std::shared_ptr<const ServerTlsContext> tls;
    std::unique_ptr<ServerTlsStream> controlTls;
    bool protectData = false;
    // The rule flooding the client, once one has begun.
    std::optional<FaultRule> flood;
    std::chrono::steady_clock::time_point nextFlood{};
    int passive = -1;
    std::uint16_t passivePort = 0;
    // Connections that keep a silent passive port's accept queue full.
    std::vector<int> fillers;
    // The address of the last EPRT or PORT taken, until a data command uses it.
    std::optional<sockaddr_in> active;
    // A data connection left open by StallData until ABOR resets it or the session ends.
    int stalled = -1;
    std::unique_ptr<ServerTlsStream> stalledTls;
    // A data connection taken before its command's reply (DataInTheClear).
    int early = -1;
    // Once set by a Deaf rule, everything read on the control connection is counted in
    // ignoredBytes_ and never parsed.
    bool deaf = false;
    // The offset accepted by the previous REST; each command reads it and then resets it.
    std::size_t restAt = 0;
    // The name RNFR accepted, for the RNTO right after it.
    std::string renameFrom;
    // Set by DropSession so that handle returns false and the session ends without a reply.
    bool gone = false;

    ~Served()
    {
        closePassive();
        // The TLS stream is released before its socket is closed.
        stalledTls.reset();
        if (stalled >= 0)
            ::close(stalled);
        if (early >= 0)
            ::close(early);
    }

    // Can be called again: the listener is marked -1 and the fillers are cleared after closing.
    void closePassive()
    {
        if (passive >= 0)
            ::close(passive);
        passive = -1;
        for (const int filler : fillers)
            ::close(filler);
        fillers.clear();
    }
};

ScriptedFtpServer::ScriptedFtpServer(const std::string& address, std::uint16_t port) : address_(address), port_(port)
{
    // Listens before the thread starts, so port_ is known when the constructor returns, and a
    // failure throws before any thread exists.
    listener_ = listenOn(address_, port_);
    thread_ = std::thread([this] { run(); });
}

ScriptedFtpServer::~ScriptedFtpServer()
{
    // The thread checks stop_ between its steps, so the join waits for the current step, such as a
    // data wait of up to DataWaitMs.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void ScriptedFtpServer::setGreeting(const std::string& text)
{
    std::lock_guard lock(mutex_);
    greeting_ = text;
}

void ScriptedFtpServer::enableTls(const std::string& certificate, const std::string& key)
{
    // The context is built outside the lock; serve copies tls_ when a session starts, so only
    // later sessions use it.
    auto context = std::make_shared<const ServerTlsContext>(certificate, key);
    std::lock_guard lock(mutex_);
    tls_ = std::move(context);
}

void ScriptedFtpServer::enableImplicitTls(const std::string& certificate, const std::string& key)
{
    // Implicit TLS means serve shakes hands right after accept, before the greeting.
    enableTls(certificate, key);
    std::lock_guard lock(mutex_);
    implicitTls_ = true;
}

std::size_t ScriptedFtpServer::failedHandshakes() const
{
    std::lock_guard lock(mutex_);
    return failedHandshakes_;
}

void ScriptedFtpServer::add(FaultRule rule)
{
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
}

// Returns a copy of the first rule whose verb list names verb, whose action is among actions, and
// whose times is not 0. A positive times is decremented, so times 1 serves once; a negative times
// is never decremented and keeps matching.
std::optional<FaultRule> ScriptedFtpServer::take(const std::string& verb,
                                                 std::initializer_list<FaultRule::Action> actions)
{
    std::lock_guard lock(mutex_);
    for (FaultRule& rule : rules_) {
        if (rule.times == 0 || !names(rule.verb, verb)
            || std::find(actions.begin(), actions.end(), rule.action) == actions.end())
            continue;
        if (rule.times > 0)
            --rule.times;
        return rule;
    }
    return std::nullopt;
}

std::size_t ScriptedFtpServer::turnedAway() const
{
    std::lock_guard lock(mutex_);
    return turnedAway_;
}

std::size_t ScriptedFtpServer::ignoredBytes() const
{
    std::lock_guard lock(mutex_);
    return ignoredBytes_;
}

void ScriptedFtpServer::setListing(const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    listing_ = bytes;
}

void ScriptedFtpServer::repeatListing()
{
    std::lock_guard lock(mutex_);
    repeatListing_ = true;
}

std::size_t ScriptedFtpServer::listingBytesSent() const
{
    std::lock_guard lock(mutex_);
    return listingBytesSent_;
}

void ScriptedFtpServer::setFile(const std::string& name, const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    files_[name] = bytes;
}

std::string ScriptedFtpServer::storedFile(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    const auto it = stored_.find(name);
    return it == stored_.end() ? std::string() : it->second;
}

void ScriptedFtpServer::discardPipelined()
{
    // After each handled line the rest of the buffered input is dropped, so only the first command
    // of a pipelined read is answered.
    discardPipelined_ = true;
}

void ScriptedFtpServer::storeFile(const std::string& name, const std::string& bytes, std::uint16_t mode)
{
    std::lock_guard lock(mutex_);
    stored_[name] = bytes;
    modes_[name] = mode;
}

std::vector<std::string> ScriptedFtpServer::storedNames() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : stored_)
        names.push_back(name);
    return names;
}

std::optional<std::uint16_t> ScriptedFtpServer::storedMode(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    if (!stored_.count(name))
        return std::nullopt;
    const auto it = modes_.find(name);
    // A stored file with no recorded mode reports 0644; a name that is not stored reports none.
    return it == modes_.end() ? std::uint16_t{0644} : it->second;
}

void ScriptedFtpServer::dropSession()
{
    // serve consumes the flag within one slice and returns, which closes the control connection.
    dropNow_ = true;
}

std::vector<std::string> ScriptedFtpServer::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

// Groups consecutive commands that share the read counter, which means they arrived in one recv.
// Example: counters [1,1,2] give [[a,b],[c]].
std::vector<std::vector<std::string>> ScriptedFtpServer::commandsByRead() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::string>> groups;
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        if (i == 0 || commandReads_[i] != commandReads_[i - 1])
            groups.emplace_back();
        groups.back().push_back(commands_[i]);
    }
    return groups;
}

bool ScriptedFtpServer::waitForDisconnect(int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Checks connected_ every 5 ms until the session ends or the deadline passes.
    while (connected_) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ScriptedFtpServer::run()
{
    // A TLS write to a client that went away must fail, not end the test program.
    sigset_t pipe;
    // SIGPIPE is blocked on this thread only.
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // Sessions are served one after another; a second client waits in the listen backlog until the
    // current session ends.
    while (!stop_) {
        const int control = acceptWithin(listener_, SliceMs);
        if (control < 0)
            continue;
        connected_ = true;
        serve(control);
        ::close(control);
        connected_ = false;
    }
}

void ScriptedFtpServer::serve(int control)
{
    Served session;
    session.control = control;
    std::string greeting;
    bool implicitTls = false;
    {
        std::lock_guard lock(mutex_);
        greeting = greeting_;
        session.tls = tls_;
        implicitTls = implicitTls_;
    }
    // A failed implicit handshake ends the session before any greeting and is counted in
    // handshake().
    if (implicitTls && !handshake(session))
        return;
    send(session, greeting, false);
    // A Flood rule with an empty verb starts at connect; while a flood runs, commands are only
    // recorded.
    session.flood = take("", {FaultRule::Flood});
    session.nextFlood =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(session.flood ? session.flood->intervalMs : 0);
    std::string pending;
    while (!stop_) {
        int wait = SliceMs;
        if (session.flood) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= session.nextFlood) {
                session.nextFlood = now + std::chrono::milliseconds(session.flood->intervalMs);
                send(session, session.flood->text, false);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(session.nextFlood - now).count();
            // The poll wait shrinks to the time left before the next flood, clamped to 1..SliceMs.
            // Example: 30 ms left waits 30 ms, and an overdue flood waits 1 ms.
            wait = static_cast<int>(std::clamp<long long>(left, 1, SliceMs));
        }
        // exchange clears the request, so one dropSession() ends only one session.
        if (dropNow_.exchange(false))
            return;
        // The TLS stream may already hold decrypted bytes that poll cannot see on the socket, so
        // the poll is skipped when it has some pending.
        if (!session.controlTls || !session.controlTls->pending()) {
            pollfd p{control, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0)
                continue;
        }
        char buffer[4096];
        const auto n = session.controlTls ? session.controlTls->read(buffer, sizeof buffer)
                                          : ::recv(control, buffer, sizeof buffer, 0);
        // End of stream or an error on the control connection ends the session.
        if (n <= 0)
            return;
        if (session.deaf) {
            std::lock_guard lock(mutex_);
            ignoredBytes_ += static_cast<std::size_t>(n);
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        // reads_ counts recv calls; each command is tagged with it for commandsByRead.
        ++reads_;
        // Only complete lines are handled, and a partial line stays in pending. Once deaf is set,
        // the lines left in this read stay unhandled.
        for (auto lf = pending.find('\n'); lf != std::string::npos && !session.deaf; lf = pending.find('\n')) {
            std::string line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // During a flood each line is recorded with its read counter and gets no reply.
            if (session.flood) {
                std::lock_guard lock(mutex_);
                commands_.push_back(line);
                commandReads_.push_back(reads_);
            } else if (!handle(session, line)) {
                return;
            }
            if (discardPipelined_)
                pending.clear();
        }
    }
}

bool ScriptedFtpServer::handle(Served& session, const std::string& line)
{
    // Only the verb is upper-cased; the argument after the first space is kept as sent.
    const auto space = line.find(' ');
    std::string verb = line.substr(0, space);
    std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);

    {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
        commandReads_.push_back(reads_);
    }
    // Each take consumes one use of its rule, whatever happens later, and the order here is fixed:
    // reply, close, deaf, flood, then run. QUIT always closes after its reply, and the
    // short-circuit means it never consumes a Close rule.
    const auto scripted = take(verb, {FaultRule::Reply, FaultRule::ReplyInPieces});
    const bool closeAfter = verb == "QUIT" || take(verb, {FaultRule::Close});
    session.deaf = take(verb, {FaultRule::Deaf}).has_value();
    const auto flood = take(verb, {FaultRule::Flood});
    // A Run rule calls the test's callback on the server thread before the reply is chosen.
    if (const auto run = take(verb, {FaultRule::Run}))
        run->run();
    const bool passiveVerb = verb == "EPSV" || verb == "PASV";
    // Each EPSV or PASV drops the previous listener and any active address, then opens a new
    // listener on a free port of the server's address.
    if (passiveVerb) {
        session.closePassive();
        session.active.reset();
        session.passivePort = 0;
        // PassiveRefused still opens a listener to get a port number, so the reply names a real
        // port that is then closed.
        const auto unreachable = take(verb, {FaultRule::PassiveRefused, FaultRule::PassiveSilent});
        if (unreachable && unreachable->action == FaultRule::PassiveSilent) {
            session.passive = silentListener(address_, session.passivePort, session.fillers);
        } else {
            session.passive = listenOn(address_, session.passivePort);
        }
        // Nothing listens on the port any more: a connect to it is refused.
        if (unreachable && unreachable->action == FaultRule::PassiveRefused)
            session.closePassive();
    }
    std::string text = scripted ? scripted->text : defaultReply(session, verb, argument);
    // The placeholders are filled in scripted and default replies alike. Example: port 5000 gives
    // {p1} = 19 and {p2} = 136.
    replaceAll(text, "{port}", std::to_string(session.passivePort));
    replaceAll(text, "{p1}", std::to_string(session.passivePort / 256));
    replaceAll(text, "{p2}", std::to_string(session.passivePort % 256));
    // A refused EPSV or PASV leaves no listener behind, as on a real server.
    if (passiveVerb && (text.empty() || text[0] != '2'))
        session.closePassive();
    // A positive EPRT or PORT keeps the parsed address for the next data command; any reply drops
    // the passive listener.
    if (verb == "EPRT" || verb == "PORT") {
        session.closePassive();
        session.active = text.rfind('2', 0) == 0 ? activeAddress(verb, argument) : std::nullopt;
    }

    applyFileEffects(session, verb, argument, text);
    const bool dataVerb = verb == "LIST" || verb == "NLST" || verb == "RETR" || verb == "STOR" || verb == "APPE";
    // The data command uses the REST offset from the command just before it. The leading "0" turns
    // an empty argument into 0; for example, "REST 100" parses "0100" as 100.
    const std::size_t restAt = session.restAt;
    session.restAt = verb == "REST" && text.rfind("350", 0) == 0 ? std::stoull("0" + argument) : 0;
    // With TLS configured, a positive PROT P protects data connections, and any other PROT turns
    // protection off.
    if (verb == "PROT" && session.tls)
        session.protectData = argument == "P" && text.rfind("200", 0) == 0;
    // DataInTheClear opens the data connection before the reply and writes the rule's text in the
    // clear. Waiting for the acknowledgement makes those bytes reach the client before the reply,
    // and runData then reuses the connection.
    if (const auto clear = dataVerb ? take(verb, {FaultRule::DataInTheClear}) : std::nullopt) {
        session.early = openData(session, verb);
        if (session.early >= 0 && sendAll(session.early, clear->text.data(), clear->text.size()))
            waitUntilAcknowledged(session.early);
    }
    send(session, text, scripted && scripted->action == FaultRule::ReplyInPieces);
    // The handshake follows the 234 reply unless the session went deaf or is closing; if it fails,
    // the session ends.
    if (verb == "AUTH" && session.tls && text.rfind("234", 0) == 0 && !session.deaf && !closeAfter) {
        if (!handshake(session))
            return false;
    }
    // A scripted "150 ...\r\n226 ..." already holds the final reply.
    const bool finalGiven = text.find("\r\n2") != std::string::npos;
    // A data transfer runs only after a preliminary 1xx reply. The 226 is left out when the text
    // already gave a final reply or when a flood starts with this command.
    if (dataVerb && !text.empty() && text[0] == '1')
        runData(session, verb, argument, restAt, !finalGiven && !flood);
    // The flood starts after this reply, so the commands that follow are only recorded.
    if (flood) {
        session.flood = flood;
        session.nextFlood = std::chrono::steady_clock::now() + std::chrono::milliseconds(flood->intervalMs);
    }
    return !closeAfter && !session.gone;
}

void ScriptedFtpServer::applyFileEffects(Served& session, const std::string& verb, const std::string& argument,
                                         const std::string& reply)
{
    // Runs after the reply is chosen and before any transfer, so file effects follow the reply
    // that was actually sent.
    const bool positive = !reply.empty() && reply[0] == '2';
    std::lock_guard lock(mutex_);
    // RNTO moves the content and the mode (0644 when none was recorded) from the name RNFR
    // accepted to the new name.
    if (verb == "RNTO" && positive && !session.renameFrom.empty() && stored_.count(session.renameFrom)) {
        stored_[argument] = std::move(stored_[session.renameFrom]);
        modes_[argument] = modes_.count(session.renameFrom) ? modes_[session.renameFrom] : 0644;
        stored_.erase(session.renameFrom);
        modes_.erase(session.renameFrom);
    }
    // RNFR remembers its argument only after a 350; RNTO clears it whatever the reply, and until
    // then defaultReply answers every other verb 501.
    if (verb == "RNFR")
        session.renameFrom = reply.rfind("350", 0) == 0 ? argument : std::string();
    else if (verb == "RNTO")
        session.renameFrom.clear();
    if (verb == "DELE" && positive) {
        // The working directory is always "/".
        const std::string name = argument.starts_with('/') ? argument.substr(1) : argument;
        stored_.erase(name);
        modes_.erase(name);
    }
    if (verb == "SITE" && positive && argument.rfind("CHMOD ", 0) == 0) {
        // Example: "CHMOD 755 a.txt" finds the space at index 9, parses "755" as octal 0755 and
        // records it for "a.txt", even if no such file is stored.
        const auto space = argument.find(' ', 6);
        if (space != std::string::npos)
            modes_[argument.substr(space + 1)] =
                static_cast<std::uint16_t>(std::stoul(argument.substr(6, space - 6), nullptr, 8));
    }
}

bool ScriptedFtpServer::handshake(Served& session)
{
    // ServerTlsStream negotiates on the control socket and ok() reports the outcome; a failure is
    // counted for failedHandshakes().
    session.controlTls = std::make_unique<ServerTlsStream>(*session.tls, session.control);
    if (session.controlTls->ok())
        return true;
    std::lock_guard lock(mutex_);
    ++failedHandshakes_;
    return false;
}

std::string ScriptedFtpServer::defaultReply(Served& session, const std::string& verb, const std::string& argument)
{
    // Runs under the lock because it reads files_, stored_ and address_-based state shared with
    // the test thread; the checks run in order and the first match wins.
    std::lock_guard lock(mutex_);
    // As ProFTPD: after RNFR's 350 nothing but RNTO is taken.
    if (!session.renameFrom.empty() && verb != "RNTO")
        return "501 Bad sequence of commands.";
    // AUTH, PBSZ and PROT are accepted only when TLS is configured; otherwise they fall through to
    // 502.
    if (session.tls && verb == "AUTH")
        return "234 Proceed with negotiation.";
    if (session.tls && verb == "PBSZ")
        return "200 PBSZ=0";
    if (session.tls && verb == "PROT")
        return "200 Protection level set.";
    if (verb == "USER")
        return "331 Password required.";
    if (verb == "PASS")
        return "230 Logged in.";
    if (verb == "FEAT")
        return "211-Features:\r\n AUTH TLS\r\n UTF8\r\n SIZE\r\n211 End";
    if (verb == "OPTS" || verb == "TYPE" || verb == "NOOP")
        return "200 Ok.";
    if (verb == "PWD")
        return "257 \"/\" is the current directory.";
    if (verb == "CWD" || verb == "CDUP" || verb == "RMD" || verb == "DELE")
        return "250 Done.";
    if (verb == "MKD")
        return "257 \"" + argument + "\" created.";
    if (verb == "SIZE") {
        // Files set for RETR are looked up first, then uploaded files.
        if (const auto it = files_.find(argument); it != files_.end())
            return "213 " + std::to_string(it->second.size());
        const auto it = stored_.find(argument);
        return it == stored_.end() ? "550 Not a plain file." : "213 " + std::to_string(it->second.size());
    }
    if (verb == "RNFR")
        return stored_.count(argument) ? "350 Ready for RNTO." : "550 No such file.";
    if (verb == "RNTO")
        return session.renameFrom.empty() ? "503 RNFR first." : "250 Rename successful.";
    if (verb == "SITE" && argument.rfind("CHMOD ", 0) == 0)
        return "200 SITE CHMOD command successful.";
    if (verb == "REST")
        return "350 Restarting at " + argument + ".";
    if (verb == "EPSV")
        return "229 Entering Extended Passive Mode (|||{port}|)";
    if (verb == "EPRT" || verb == "PORT")
        return activeAddress(verb, argument) ? "200 " + verb + " command successful." : "501 Cannot read the address.";
    if (verb == "PASV")
        return "227 Entering Passive Mode (" + commas(address_) + ",{p1},{p2}).";
    // RETR serves only the names given to setFile, not uploaded files.
    if (verb == "RETR")
        return files_.count(argument) ? "150 Opening data connection." : "550 No such file.";
    if (verb == "LIST" || verb == "NLST")
        return "150 Here comes the listing.";
    if (verb == "STOR" || verb == "APPE")
        return "150 Ok to send data.";
    // ABOR resets a stalled transfer and sends both replies in one write; without a stalled
    // transfer it answers 225.
    if (verb == "ABOR") {
        if (session.stalled < 0)
            return "225 No transfer to abort.";
        session.stalledTls.reset();
        closeWithReset(session.stalled);
        session.stalled = -1;
        return "426 Transfer aborted.\r\n226 Abort successful.";
    }
    if (verb == "QUIT")
        return "221 Goodbye.";
    return "502 Command not implemented.";
}

int ScriptedFtpServer::openData(Served& session, const std::string& verb)
{
    // An active address is used once: std::exchange clears it.
    if (session.active) {
        const sockaddr_in target = *std::exchange(session.active, std::nullopt);
        // A DataFromElsewhere rule first connects to the client's port from the address in the
        // rule's text; with DataOnlyFromElsewhere the real connection is never made.
        if (const auto elsewhere = take(verb, {FaultRule::DataFromElsewhere, FaultRule::DataOnlyFromElsewhere})) {
            intrude(target, elsewhere->text);
            if (elsewhere->action == FaultRule::DataOnlyFromElsewhere)
                return -1;
        }
        return connectFrom(address_, target);
    }
    // Fillers mean a silent passive port: the full DataWaitMs passes unless the client closes the
    // control connection.
    if (!session.fillers.empty()) {
        // Nothing gets through to a silent port: the wait runs its course.
        pollfd p{session.control, POLLRDHUP, 0};
        ::poll(&p, 1, DataWaitMs);
        return -1;
    }
    // Without an active address or a listener there is no data connection.
    return session.passive >= 0 ? acceptData(session.passive, session.control) : -1;
}

void ScriptedFtpServer::intrude(const sockaddr_in& target, const std::string& from)
{
    const int fd = connectFrom(from, target);
    if (fd < 0)
        return;
    pollfd p{fd, POLLIN, 0};
    char byte = 0;
    // The connection counts as turned away only when the client closes or fails it within 2 s;
    // silence for 2 s is not counted.
    if (::poll(&p, 1, 2000) > 0 && ::recv(fd, &byte, 1, 0) <= 0) {
        std::lock_guard lock(mutex_);
        ++turnedAway_;
    }
    ::close(fd);
}

void ScriptedFtpServer::runData(Served& session, const std::string& verb, const std::string& argument,
                                std::size_t restAt, bool sendFinal)
{
    // A connection opened early for DataInTheClear is reused instead of opening a new one.
    int data = std::exchange(session.early, -1);
    if (data < 0)
        data = openData(session, verb);
    // A data connection serves one command: the listener and active address are discarded either
    // way.
    session.closePassive();
    session.active.reset();
    if (data < 0) {
        send(session, "425 No data connection.", false);
        return;
    }
    std::unique_ptr<ServerTlsStream> secure;
    // With PROT P the data connection gets its own TLS handshake; a failure resets it and answers
    // 425.
    if (session.protectData) {
        secure = std::make_unique<ServerTlsStream>(*session.tls, data);
        if (!secure->ok()) {
            secure.reset();
            closeWithReset(data);
            send(session, "425 TLS negotiation failed.", false);
            return;
        }
    }
    const auto write = [&](const char* bytes, std::size_t size) {
        return secure ? secure->writeAll(bytes, size) : sendAll(data, bytes, size);
    };
    if (verb == "STOR" || verb == "APPE") {
        const auto fault = take(verb, {FaultRule::DropData, FaultRule::DropSession});
        // A DropData or DropSession rule stops the upload after its byte count; without a rule the
        // read runs to end of stream.
        const std::size_t limit = fault ? fault->bytes : std::string::npos;
        std::string received;
        char buffer[65536];
        ssize_t n = 0;
        while (received.size() < limit) {
            const std::size_t want = std::min(sizeof buffer, limit - received.size());
            n = secure ? secure->read(buffer, want) : ::recv(data, buffer, want, 0);
            if (n <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard lock(mutex_);
            std::string& file = stored_[argument];
            if (verb == "APPE")
                file += received;
            else
                file = file.substr(0, std::min(restAt, file.size())) + received;
            // emplace keeps a mode recorded earlier and sets 0644 only for a new name.
            modes_.emplace(argument, 0644);
        }
        secure.reset();
        // Reaching the limit resets the connection. DropSession then ends the session with no
        // reply, and DropData answers 426.
        if (fault && received.size() >= limit) {
            closeWithReset(data);
            if (fault->action == FaultRule::DropSession)
                session.gone = true;
            else
                send(session, "426 Connection closed; transfer aborted.", false);
            return;
        }
        ::close(data);
        // n == 0 is a clean end of stream and gets 226; a read error or timeout gets 426.
        send(session, n == 0 ? "226 Transfer complete." : "426 Transfer aborted.", false);
        return;
    }
    std::string payload;
    bool repeat = false;
    {
        std::lock_guard lock(mutex_);
        // Repeating applies only to LIST with a non-empty listing.
        repeat = verb == "LIST" && repeatListing_ && !listing_.empty();
        // RETR sends the file from the REST offset, clamped to its size; every other data verb
        // sends the listing.
        payload = verb == "RETR" ? files_[argument].substr(std::min(restAt, files_[argument].size())) : listing_;
    }
    const auto fault = take(verb,
                            {FaultRule::DropData, FaultRule::DropSession, FaultRule::DropDataThenReply,
                             FaultRule::EndDataThenReply, FaultRule::StallData, FaultRule::HoldFinalReply});
    const FaultRule::Action action = fault ? fault->action : FaultRule::Reply;
    // The rule's byte count is clamped to the payload; without a rule the cut is 0.
    const std::size_t cut = std::min(payload.size(), fault ? fault->bytes : 0);
    const bool drop = action == FaultRule::DropData;
    const bool dropSession = action == FaultRule::DropSession;
    const bool dropThenReply = action == FaultRule::DropDataThenReply;
    const bool endThenReply = action == FaultRule::EndDataThenReply;
    // These rules send only the first cut bytes and wait for them to be acknowledged.
    // EndDataThenReply then closes with a FIN and the others reset. DropSession sends no reply,
    // the ThenReply rules send their own text, and DropData sends 426.
    if (drop || dropSession || dropThenReply || endThenReply) {
        write(payload.data(), cut);
        waitUntilAcknowledged(data);
        secure.reset();
        if (endThenReply)
            ::close(data);
        else
            closeWithReset(data);
        if (dropSession)
            session.gone = true;
        else
            send(session, dropThenReply || endThenReply ? fault->text : "426 Connection closed; transfer aborted.",
                 false);
        return;
    }
    // StallData sends the cut bytes and keeps the connection open with no reply, until ABOR or the
    // end of the session.
    if (action == FaultRule::StallData) {
        write(payload.data(), cut);
        session.stalled = data;
        session.stalledTls = std::move(secure);
        return;
    }
    if (repeat) {
        // 16 << 30 bytes, which is 16 GiB; the listing is resent until that much is sent, stop_ is
        // set, or a write fails, and the reply is always 426.
        constexpr std::size_t Limit = std::size_t{16} << 30;
        for (std::size_t sent = 0; sent < Limit && !stop_ && write(payload.data(), payload.size());
             sent += payload.size()) {
            std::lock_guard lock(mutex_);
            listingBytesSent_ += payload.size();
        }
        secure.reset();
        ::close(data);
        send(session, "426 Connection closed; transfer aborted.", false);
        return;
    }
    const bool complete = write(payload.data(), payload.size());
    // close_notify is sent only after the whole payload was written.
    if (secure && complete)
        secure->closeNotify();
    secure.reset();
    ::close(data);
    // HoldFinalReply and a final reply given already suppress the 226, but a failed write is
    // always answered 426.
    if ((sendFinal && action != FaultRule::HoldFinalReply) || !complete)
        send(session, complete ? "226 Transfer complete." : "426 Transfer aborted.", false);
}

void ScriptedFtpServer::send(Served& session, const std::string& text, bool inPieces) const
{
    // Empty text sends nothing, so an empty scripted reply leaves the client without an answer.
    if (text.empty())
        return;
    std::string wire = text;
    // CRLF is appended only when the text does not already end with it.
    if (wire.size() < 2 || wire.compare(wire.size() - 2, 2, "\r\n") != 0)
        wire += "\r\n";
    const auto write = [&session](const char* bytes, std::size_t size) {
        return session.controlTls ? session.controlTls->writeAll(bytes, size) : sendAll(session.control, bytes, size);
    };
    if (!inPieces) {
        write(wire.data(), wire.size());
        return;
    }
    // In pieces: one byte per write with 1 ms between writes, stopping at the first failed write;
    // failures are not reported to the caller.
    for (const char c : wire) {
        if (!write(&c, 1))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace quindo::testing
