#include "protocol/own/TlsConnection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "protocol/own/Frame.h"

namespace quillbox::protocol::own {

namespace {

constexpr std::size_t kTransferBuffer = 256 * 1024;
constexpr std::size_t kMaxWriteChunk = 1024 * 1024;
// One TLS record's worth of plaintext.
constexpr std::size_t kJoinUpTo = 16 * 1024;
constexpr std::size_t kIdleBuffer = 16 * 1024;  // a waiting connection's small frames

// The ALPN list in its wire form: one length byte before the name.
constexpr unsigned char kAlpnWire[] = {10, 'q', 'u', 'i', 'l', 'l', 'b', 'o', 'x', '/', '1'};
static_assert(sizeof kAlpnWire == 1 + std::char_traits<char>::length(kAlpn));

int SelectAlpn(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
               unsigned int inLength, void*) {
    unsigned char* selected = nullptr;
    if (SSL_select_next_proto(&selected, outLength, kAlpnWire, sizeof kAlpnWire, in, inLength) !=
        OPENSSL_NPN_NEGOTIATED) {
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    }
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

std::string ErrorQueueText() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) {
            text += "; ";
        }
        text += buffer;
    }
    return text;
}

SSL_CTX* NewContext(const SSL_METHOD* method) {
    SSL_CTX* ctx = SSL_CTX_new(method);
    if (ctx == nullptr) {
        return nullptr;
    }
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    // Larger writes than a record go through in one call; the memory buffers never block.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The standard suites, AES-128 first: a tenth less CPU than AES-256 for a large file's bytes.
    if (SSL_CTX_set_ciphersuites(ctx,
                                 "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:"
                                 "TLS_CHACHA20_POLY1305_SHA256") != 1) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

bool IsAddress(const std::string& host) {
    // IPv6 has ':'; a dotted IPv4 address has only digits and dots. Neither goes out as SNI.
    return host.find(':') != std::string::npos || std::all_of(host.begin(), host.end(), [](char c) {
               return c == '.' || (c >= '0' && c <= '9');
           });
}

}  // namespace

std::shared_ptr<TlsContext> TlsContext::ForServer(const ServerIdentity& identity,
                                                  std::string& error) {
    SSL_CTX* ctx = NewContext(TLS_server_method());
    if (ctx == nullptr || SSL_CTX_use_certificate(ctx, identity.Certificate()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, identity.Key()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
        error = "cannot set up TLS: " + ErrorQueueText();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    SSL_CTX_set_alpn_select_cb(ctx, SelectAlpn, nullptr);
    // Every connection is new: no resumption, so no tickets after the handshake.
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    return std::shared_ptr<TlsContext>(new TlsContext(ctx, true, false));
}

std::shared_ptr<TlsContext> TlsContext::ForClient(bool verifyByCa, std::string& error) {
    SSL_CTX* ctx = NewContext(TLS_client_method());
    if (ctx == nullptr || SSL_CTX_set_alpn_protos(ctx, kAlpnWire, sizeof kAlpnWire) != 0) {
        error = "cannot set up TLS: " + ErrorQueueText();
        SSL_CTX_free(ctx);
        return nullptr;
    }
    if (verifyByCa) {
        if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
            error = "cannot load the system's certificate authorities: " + ErrorQueueText();
            SSL_CTX_free(ctx);
            return nullptr;
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    }
    return std::shared_ptr<TlsContext>(new TlsContext(ctx, false, verifyByCa));
}

TlsContext::~TlsContext() {
    SSL_CTX_free(ctx_);
    BIO_meth_free(bioMethod_);
}

TlsConnection::TlsConnection(std::shared_ptr<TlsContext> context, ByteTransport& transport)
    : context_(std::move(context)), transport_(transport), records_(kTransferBuffer) {
    ssl_ = SSL_new(context_->Handle());
    BIO* bio = records_.NewBio(context_->RecordBuffersMethod());
    if (ssl_ == nullptr || bio == nullptr) {
        BIO_free(bio);
        broken_ = true;
        lastError_ = "cannot set up TLS: " + ErrorQueueText();
        return;
    }
    SSL_set_bio(ssl_, bio, bio);  // one reference serves both directions
}

TlsConnection::~TlsConnection() {
    SSL_free(ssl_);
}

bool TlsConnection::Fail(const std::string& what) {
    broken_ = true;
    const std::string queue = ErrorQueueText();
    lastError_ = queue.empty() ? what : what + ": " + queue;
    return false;
}

bool TlsConnection::Flush() {
    // In pieces, so that the peer starts on the first while the next are sent.
    std::span<const std::uint8_t> waiting = records_.Outgoing();
    bool sent = true;
    while (sent && !waiting.empty()) {
        const std::size_t piece = std::min(waiting.size(), kTransferBuffer);
        sent = transport_.SendAll(waiting.first(piece));
        waiting = waiting.subspan(piece);
    }
    records_.Sent();
    return sent || Fail("the connection broke while sending");
}

bool TlsConnection::Feed(int timeoutMs, bool& timedOut) {
    timedOut = false;
    const std::span<std::uint8_t> space = records_.Space();
    if (space.empty()) {
        return Fail("TLS input lost");  // the engine asks for more while holding a full buffer
    }
    const int n = transport_.ReceiveSome(space, timeoutMs);
    if (n == 0) {
        timedOut = true;
        return false;
    }
    if (n < 0) {
        return Fail("the peer closed the connection");
    }
    records_.Received(static_cast<std::size_t>(n));
    return true;
}

bool TlsConnection::Handshake(int timeoutMs) {
    if (broken_) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ERR_clear_error();
        const int rc = SSL_do_handshake(ssl_);
        // Our part of the handshake (also a fatal alert) goes out before anything else.
        const bool flushed = Flush();
        if (rc == 1) {
            return flushed;
        }
        if (!flushed) {
            return false;
        }
        if (SSL_get_error(ssl_, rc) != SSL_ERROR_WANT_READ) {
            return Fail("TLS handshake failed");
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return Fail("TLS handshake timed out");
        }
        bool timedOut = false;
        if (!Feed(static_cast<int>(left.count()), timedOut)) {
            return timedOut ? Fail("TLS handshake timed out") : false;
        }
    }
}

bool TlsConnection::Accept(int timeoutMs) {
    if (ssl_ == nullptr) {
        return false;
    }
    SSL_set_accept_state(ssl_);
    return Handshake(timeoutMs);
}

std::string TlsConnection::Connect(const std::string& hostName, int timeoutMs) {
    if (ssl_ == nullptr) {
        return {};
    }
    SSL_set_connect_state(ssl_);
    if (!hostName.empty() && !IsAddress(hostName)) {
        SSL_set_tlsext_host_name(ssl_, hostName.c_str());
    }
    if (context_->VerifiesByCa()) {
        if (hostName.empty() ||
            (IsAddress(hostName)
                 ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), hostName.c_str()) != 1
                 : SSL_set1_host(ssl_, hostName.c_str()) != 1)) {
            Fail("no host name to check the certificate against");
            return {};
        }
    }
    if (!Handshake(timeoutMs)) {
        return {};
    }
    const unsigned char* alpn = nullptr;
    unsigned int alpnLength = 0;
    SSL_get0_alpn_selected(ssl_, &alpn, &alpnLength);
    if (alpnLength != std::strlen(kAlpn) || std::memcmp(alpn, kAlpn, alpnLength) != 0) {
        Fail("the server does not speak quillbox/1");
        return {};
    }
    std::string fingerprint = FingerprintOf(SSL_get0_peer_certificate(ssl_));
    if (fingerprint.empty()) {
        Fail("the server presented no certificate");
    }
    return fingerprint;
}

bool TlsConnection::Write(std::span<const std::uint8_t> first,
                          std::span<const std::uint8_t> second) {
    if (broken_) {
        return false;
    }
    // A frame's header and a small payload go as one record rather than two.
    if (!second.empty() && first.size() + second.size() <= kJoinUpTo) {
        joined_.assign(first.begin(), first.end());
        joined_.insert(joined_.end(), second.begin(), second.end());
        first = joined_;
        second = {};
    }
    for (std::span<const std::uint8_t> piece : {first, second}) {
        while (!piece.empty()) {
            const std::size_t chunk = std::min(piece.size(), kMaxWriteChunk);
            std::size_t written = 0;
            ERR_clear_error();
            if (SSL_write_ex(ssl_, piece.data(), chunk, &written) != 1) {
                return Fail("TLS write failed");
            }
            piece = piece.subspan(written);
            // Out as records are made, so that a large piece never piles up in memory.
            if (records_.Outgoing().size() >= kTransferBuffer && !Flush()) {
                return false;
            }
        }
    }
    return holdWrites_ || Flush();
}

TlsConnection::ReadStatus TlsConnection::Read(std::span<std::uint8_t> buffer, int timeoutMs,
                                              std::size_t& got) {
    got = 0;
    if (broken_) {
        return ReadStatus::Closed;
    }
    for (;;) {
        ERR_clear_error();
        const int rc = SSL_read_ex(ssl_, buffer.data(), buffer.size(), &got);
        if (rc == 1) {
            return ReadStatus::Data;
        }
        const int error = SSL_get_error(ssl_, 0);
        if (error == SSL_ERROR_ZERO_RETURN) {
            broken_ = true;
            lastError_ = "the peer closed the connection";
            return ReadStatus::Closed;
        }
        if (error != SSL_ERROR_WANT_READ) {
            // A record that fails its check (bytes altered in flight) ends here.
            Fail("TLS read failed");
            return ReadStatus::Closed;
        }
        // A key update or an alert may want an answer.
        if (!Flush()) {
            return ReadStatus::Closed;
        }
        bool timedOut = false;
        if (!Feed(timeoutMs, timedOut)) {
            return timedOut ? ReadStatus::Timeout : ReadStatus::Closed;
        }
    }
}

TlsConnection::ReadStatus TlsConnection::ReadExact(std::span<std::uint8_t> buffer, int timeoutMs) {
    while (!buffer.empty()) {
        std::size_t got = 0;
        const ReadStatus status = Read(buffer, timeoutMs, got);
        if (status != ReadStatus::Data) {
            return status;
        }
        buffer = buffer.subspan(got);
    }
    return ReadStatus::Data;
}

bool TlsConnection::BecomeIdle() {
    holdWrites_ = false;
    if (broken_ || !Flush()) {
        return false;
    }
    records_.Shrink(kIdleBuffer);
    joined_.clear();
    joined_.shrink_to_fit();
    SSL_set_mode(ssl_, SSL_MODE_RELEASE_BUFFERS);  // the record buffers go while nothing waits
    return true;
}

bool TlsConnection::Buffered() const {
    return ssl_ != nullptr && (SSL_pending(ssl_) > 0 || records_.Unread() > 0);
}

void TlsConnection::Close() {
    if (broken_ || ssl_ == nullptr) {
        return;
    }
    ERR_clear_error();
    SSL_shutdown(ssl_);
    Flush();
    broken_ = true;
}

}  // namespace quillbox::protocol::own
