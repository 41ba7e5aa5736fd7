/*
 * Wraps OpenSSL for the scripted server. The context loads one certificate chain and key. Each
 * stream runs a server handshake on its socket when it is built, then reads and writes through it.
 * Failures come back as return values or ok(), and the thread's OpenSSL error queue is cleared
 * after them, so an old error cannot confuse a later call on the same thread.
 */
#include "tests/support/ServerTls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace quindo::testing {

ServerTlsContext::ServerTlsContext(const std::string& certificate, const std::string& key)
{
    context_ = SSL_CTX_new(TLS_server_method());
    // If either file fails to load, the constructor throws. context_ may be null here, which
    // SSL_CTX_free accepts.
    if (!context_ || SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context_);
        ERR_clear_error();
        throw std::runtime_error("the scripted server cannot use the certificate " + certificate);
    }
    // Clients offering only TLS 1.0 or 1.1 fail the handshake.
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
}

ServerTlsContext::~ServerTlsContext()
{
    SSL_CTX_free(context_);
}

ServerTlsStream::ServerTlsStream(const ServerTlsContext& context, int fd)
{
    ssl_ = SSL_new(context.get());
    // The handshake blocks on the socket. A failure at any step leaves ok_ false, and ssl_ is null
    // when SSL_new failed.
    ok_ = ssl_ && SSL_set_fd(ssl_, fd) == 1 && SSL_accept(ssl_) == 1;
    ERR_clear_error();
}

ServerTlsStream::~ServerTlsStream()
{
    SSL_free(ssl_);
}

bool ServerTlsStream::pending() const
{
    // Checks ok_ first, so a stream whose handshake failed reports nothing buffered.
    return ok_ && SSL_pending(ssl_) > 0;
}

ssize_t ServerTlsStream::read(char* buffer, std::size_t size)
{
    std::size_t done = 0;
    if (SSL_read_ex(ssl_, buffer, size, &done) == 1)
        return static_cast<ssize_t>(done);
    // SSL_ERROR_ZERO_RETURN means the peer sent close_notify, which maps to 0 like recv's end of
    // stream. Any other failure, including an end without close_notify, gives -1.
    const int error = SSL_get_error(ssl_, 0);
    ERR_clear_error();
    return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

bool ServerTlsStream::writeAll(const char* data, std::size_t size)
{
    // SSL_write_ex may write less than asked, so the loop repeats until every byte is sent. If a
    // call fails after a partial send, the result is still false.
    while (size > 0) {
        std::size_t done = 0;
        if (SSL_write_ex(ssl_, data, size, &done) != 1) {
            ERR_clear_error();
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

void ServerTlsStream::closeNotify()
{
    // A single call: close_notify goes out without waiting for the peer's. The socket stays open,
    // for its owner to close.
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

}  // namespace quindo::testing
