#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "connection/api/ServerCertificate.h"

// OpenSSL's types, declared here so that only the engine's TLS files include its headers.
struct ssl_ctx_st;
struct ssl_st;
struct ssl_session_st;

namespace quindo::engine {

// A TLS session of a control connection, resumed by its data connections:
// vsftpd (require_ssl_reuse) and others refuse a data connection that does
// not resume it, as proof that it comes from the same client.
class TlsSession {
public:
    TlsSession() = default;
    explicit TlsSession(ssl_session_st* owned) : session_(owned) { }
    ssl_session_st* get() const { return session_.get(); }
    explicit operator bool() const { return static_cast<bool>(session_); }

private:
    struct Free {
        void operator()(ssl_session_st* session) const;
    };
    std::unique_ptr<ssl_session_st, Free> session_;
};

// The client side of TLS 1.2 or later for one FTP session: the system's trust
// store plus, optionally, one more PEM file of trusted certificates.
class TlsContext {
public:
    // Throws FtpFailure(TlsHandshakeFailed) when OpenSSL cannot be set up or
    // the extra file cannot be read.
    explicit TlsContext(const std::string& extraTrustFile = {});
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* get() const { return context_; }

private:
    ssl_ctx_st* context_ = nullptr;
};

// TLS over one connected, non-blocking socket that the channel does not own.
// Each call does what it can without blocking and says what it waits for,
// so that the engine's own wait (poll with a deadline and a stop) drives it.
class TlsChannel {
public:
    // Closed: the peer's close_notify. Truncated: the connection ended without
    // one, which a cut by anyone on the path looks like as well.
    enum class Status { Done, WantRead, WantWrite, Closed, Truncated, Failed };

    // host: the name or address the user gave: sent as SNI when it is a name,
    // and checked against the certificate either way. resume: the session to
    // resume (a data connection), or none (a control connection).
    TlsChannel(const TlsContext& context, int fd, const std::string& host, const TlsSession* resume);
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    Status handshake();
    // Done with done > 0 bytes, or Closed or Truncated at the end of the stream.
    Status read(char* buffer, std::size_t size, std::size_t& done);
    Status write(const char* buffer, std::size_t size, std::size_t& done);
    // Sends close_notify; Done once it is out (the peer's answer is not awaited).
    Status shutdown();

    // After the handshake: whether the certificate chain and the host checked
    // out, and the verifier's words when not.
    bool verified() const;
    std::string verifyProblem() const;
    ServerCertificate certificate() const;
    bool resumed() const;
    // "TLSv1.3 TLS_AES_256_GCM_SHA384, certificate verified, session resumed", for the trace.
    std::string description() const;
    TlsSession session() const;
    // Whether the kernel encrypts (kTLS) in each direction.
    bool kernelSends() const;
    bool kernelReceives() const;
    // OpenSSL's words for the last Failed.
    const std::string& error() const { return error_; }

private:
    Status classify(int result);

    ssl_st* ssl_ = nullptr;
    std::string error_;
    // Set by the verifier: the chain ends in a self-signed certificate the system does not trust.
    bool selfSigned_ = false;
};

}  // namespace quindo::engine
