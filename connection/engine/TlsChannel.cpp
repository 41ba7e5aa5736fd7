/*
 * Wraps OpenSSL for the client end of FTP over TLS. TlsContext builds one SSL_CTX with TLS 1.2 as
 * the minimum, the system trust plus an optional file, and peer verification that never stops the
 * handshake; each TlsChannel makes its SSL from it on a socket it does not own. Channel calls
 * clear the error queue first and turn OpenSSL's return codes into a Status through classify,
 * which also sets the error text.
 */
#include "connection/engine/TlsChannel.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "connection/api/FtpErrorCodes.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/PipeSignal.h"

namespace quindo::engine {

namespace {

// Large records in, few system calls: with read-ahead one recv takes in many
// TLS records at once instead of one 5-byte header and then its body.
constexpr std::size_t ReadAheadBuffer = 256 * 1024;

// Drains this thread's whole OpenSSL error queue, joining the entries with "; "; empty when the
// queue was empty.
std::string queuedErrors()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text;
}

bool isAddress(const std::string& host)
{
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

std::string nameText(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(size > 0 ? size : 0));
    BIO_free(bio);
    return text;
}

std::string timeText(const ASN1_TIME* time)
{
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}

// The chain is judged after the handshake (SSL_get_verify_result), so that a
// certificate the system does not trust can still be shown to the user; no
// byte of FTP goes over the channel before that judgement. That result keeps
// only the last problem found, and the name is checked after the chain: a
// self-signed certificate for another name would be told as the name alone.
int continueAndRecord(int, X509_STORE_CTX* store)
{
    // Runs for each verification problem; returning 1 lets the handshake go on, and only the
    // self-signed errors are recorded, through the bool the channel stored as app data.
    const int error = X509_STORE_CTX_get_error(store);
    if (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT || error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN) {
        const auto* ssl =
            static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        if (auto* selfSigned = ssl ? static_cast<bool*>(SSL_get_app_data(ssl)) : nullptr)
            *selfSigned = true;
    }
    return 1;
}

}  // namespace

void TlsSession::Free::operator()(ssl_session_st* session) const
{
    SSL_SESSION_free(session);
}

TlsContext::TlsContext(const std::string& extraTrustFile)
{
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_)
        throw FtpFailure(FtpError::TlsHandshakeFailed, "cannot set up TLS: " + queuedErrors());
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(context_);
    // A constructor that throws gets no destructor call, so the context is freed by hand; the
    // error text is read before SSL_CTX_free runs.
    if (!extraTrustFile.empty() && SSL_CTX_load_verify_locations(context_, extraTrustFile.c_str(), nullptr) != 1) {
        const std::string why = queuedErrors();
        SSL_CTX_free(context_);
        context_ = nullptr;
        throw FtpFailure(FtpError::TlsHandshakeFailed,
                         "cannot read the trusted certificates in " + extraTrustFile + ": " + why);
    }
    // SSL_VERIFY_PEER with a callback that always returns 1: the chain is checked and its result
    // kept, but a failed check never ends the handshake.
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, continueAndRecord);
    // Partial writes let SSL_write_ex report part of a buffer as sent, and a moving write buffer
    // lets a retry after WantWrite pass a different pointer to the same bytes.
    SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_read_ahead(context_, 1);
    SSL_CTX_set_default_read_buffer_len(context_, ReadAheadBuffer);
#ifdef SSL_OP_ENABLE_KTLS
    // The kernel encrypts and decrypts where it and OpenSSL can (tls module, AES-GCM).
    SSL_CTX_set_options(context_, SSL_OP_ENABLE_KTLS);
#endif
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(context_);
}

TlsChannel::TlsChannel(const TlsContext& context, int fd, const std::string& host, const TlsSession* resume)
{
    // Clears earlier errors so that a failure below reports only its own.
    ERR_clear_error();
    ssl_ = SSL_new(context.get());
    if (!ssl_ || SSL_set_fd(ssl_, fd) != 1) {
        const std::string why = queuedErrors();
        SSL_free(ssl_);
        throw FtpFailure(FtpError::TlsHandshakeFailed, "cannot set up TLS: " + why);
    }
    SSL_set_connect_state(ssl_);
    SSL_set_app_data(ssl_, &selfSigned_);
    // An address literal is checked against the certificate's IP entries and sent without SNI; a
    // name is sent as SNI and checked as a host name.
    if (isAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        SSL_set1_host(ssl_, host.c_str());
    }
    if (resume && *resume) {
        // A copy: OpenSSL marks the session of a connection that ends without
        // close_notify (an aborted transfer) as not resumable, and the control
        // connection's session must stay usable for the next transfer.
        SSL_SESSION* copy = SSL_SESSION_dup(resume->get());
        if (copy)
            SSL_set_session(ssl_, copy);
        // SSL_set_session takes its own reference, so the one from SSL_SESSION_dup is dropped
        // here; when the copy fails, no session is offered for resumption.
        SSL_SESSION_free(copy);
    }
}

TlsChannel::~TlsChannel()
{
    SSL_free(ssl_);
}

TlsChannel::Status TlsChannel::classify(int result)
{
    // SSL_get_error needs the call's return value and a queue holding only that call's errors,
    // which is why each caller clears the queue first.
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ: return Status::WantRead;
    case SSL_ERROR_WANT_WRITE: return Status::WantWrite;
    case SSL_ERROR_ZERO_RETURN: return Status::Closed;
    case SSL_ERROR_SYSCALL: {
        const int saved = errno;
        // With no errno and no queued error, a SYSCALL result means the peer closed the socket
        // without close_notify.
        if (saved == 0 && ERR_peek_error() == 0) {
            error_ = "the connection ended without TLS close_notify";
            return Status::Truncated;
        }
        error_ = queuedErrors();
        if (error_.empty())
            error_ = saved ? std::strerror(saved) : "the connection closed in the middle of TLS";
        return Status::Failed;
    }
    case SSL_ERROR_SSL:
        // OpenSSL may instead report that same end as this SSL-level reason; it is removed from
        // the queue and given the same Truncated status.
        if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            ERR_clear_error();
            error_ = "the connection ended without TLS close_notify";
            return Status::Truncated;
        }
        [[fallthrough]];
    default:
        error_ = queuedErrors();
        if (error_.empty())
            error_ = "TLS failure";
        return Status::Failed;
    }
}

TlsChannel::Status TlsChannel::handshake()
{
    const QuietPipe quiet;
    ERR_clear_error();
    const int result = SSL_do_handshake(ssl_);
    return result == 1 ? Status::Done : classify(result);
}

TlsChannel::Status TlsChannel::read(char* buffer, std::size_t size, std::size_t& done)
{
    // A read writes too: an alert when the peer's bytes make no sense, or the
    // answer to a key update.
    const QuietPipe quiet;
    ERR_clear_error();
    done = 0;
    // SSL_read_ex returns 1 or 0, so 0 is passed to classify as that call's result.
    return SSL_read_ex(ssl_, buffer, size, &done) == 1 ? Status::Done : classify(0);
}

TlsChannel::Status TlsChannel::write(const char* buffer, std::size_t size, std::size_t& done)
{
    const QuietPipe quiet;
    ERR_clear_error();
    done = 0;
    return SSL_write_ex(ssl_, buffer, size, &done) == 1 ? Status::Done : classify(0);
}

TlsChannel::Status TlsChannel::shutdown()
{
    const QuietPipe quiet;
    ERR_clear_error();
    const int result = SSL_shutdown(ssl_);
    // SSL_shutdown gives 0 once our close_notify is sent and 1 once the peer's has come too; both
    // count as Done, and only a negative result is classified.
    return result >= 0 ? Status::Done : classify(result);
}

bool TlsChannel::verified() const
{
    // The verify result reads X509_V_OK even when no certificate came, so the certificate's
    // presence is checked as well.
    return SSL_get0_peer_certificate(ssl_) != nullptr && SSL_get_verify_result(ssl_) == X509_V_OK;
}

std::string TlsChannel::verifyProblem() const
{
    if (!SSL_get0_peer_certificate(ssl_))
        return "the server sent no certificate";
    return X509_verify_cert_error_string(SSL_get_verify_result(ssl_));
}

ServerCertificate TlsChannel::certificate() const
{
    ServerCertificate info;
    const X509* cert = SSL_get0_peer_certificate(ssl_);
    if (!cert)
        return info;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The fingerprint is uppercase hex pairs joined by colons: byte 0xAB gives "AB", and SHA-256's
    // 32 bytes give 95 characters.
    if (X509_digest(cert, EVP_sha256(), digest, &length) == 1) {
        static constexpr char Hex[] = "0123456789ABCDEF";
        for (unsigned int i = 0; i < length; ++i) {
            if (i)
                info.sha256 += ':';
            info.sha256 += Hex[digest[i] >> 4];
            info.sha256 += Hex[digest[i] & 15];
        }
    }
    info.subject = nameText(X509_get_subject_name(cert));
    info.issuer = nameText(X509_get_issuer_name(cert));
    info.notBefore = timeText(X509_get0_notBefore(cert));
    info.notAfter = timeText(X509_get0_notAfter(cert));
    info.selfSigned = selfSigned_;
    return info;
}

bool TlsChannel::resumed() const
{
    return SSL_session_reused(ssl_) == 1;
}

std::string TlsChannel::description() const
{
    std::string text = std::string(SSL_get_version(ssl_)) + " " + SSL_get_cipher_name(ssl_);
    text += verified() ? ", certificate verified" : ", certificate not verified (" + verifyProblem() + ")";
    if (resumed())
        text += ", session resumed";
    return text;
}

TlsSession TlsChannel::session() const
{
    // SSL_get1_session adds a reference that TlsSession releases through Free; before a handshake
    // it can be null, which gives an empty session.
    return TlsSession(SSL_get1_session(ssl_));
}

// The BIO macros exist only in OpenSSL builds with kTLS; elsewhere both directions report false.
bool TlsChannel::kernelSends() const
{
#ifdef BIO_get_ktls_send
    return BIO_get_ktls_send(SSL_get_wbio(ssl_)) != 0;
#else
    return false;
#endif
}

bool TlsChannel::kernelReceives() const
{
#ifdef BIO_get_ktls_recv
    return BIO_get_ktls_recv(SSL_get_rbio(ssl_)) != 0;
#else
    return false;
#endif
}

}  // namespace quindo::engine
