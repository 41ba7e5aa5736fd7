#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace quindo::testing {

// The server's side of TLS for the scripted server: a certificate and its key.
class ServerTlsContext {
public:
    // Throws std::runtime_error when OpenSSL cannot take the files.
    ServerTlsContext(const std::string& certificate, const std::string& key);
    ~ServerTlsContext();
    ServerTlsContext(const ServerTlsContext&) = delete;
    ServerTlsContext& operator=(const ServerTlsContext&) = delete;

    ssl_ctx_st* get() const { return context_; }

private:
    ssl_ctx_st* context_ = nullptr;
};

// TLS as a server over one blocking socket it does not own; the socket's own
// time limits bound every call.
class ServerTlsStream {
public:
    // Runs the handshake; ok() tells whether it worked.
    ServerTlsStream(const ServerTlsContext& context, int fd);
    ~ServerTlsStream();
    ServerTlsStream(const ServerTlsStream&) = delete;
    ServerTlsStream& operator=(const ServerTlsStream&) = delete;

    bool ok() const { return ok_; }
    // Bytes already decrypted and not read, which a poll on the socket would not show.
    bool pending() const;
    // As recv(2): bytes, 0 at the end of the stream, -1 on a failure.
    ssize_t read(char* buffer, std::size_t size);
    bool writeAll(const char* data, std::size_t size);
    // close_notify, without waiting for the peer's.
    void closeNotify();

private:
    ssl_st* ssl_ = nullptr;
    bool ok_ = false;
};

}  // namespace quindo::testing
