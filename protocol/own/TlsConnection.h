// TLS 1.3 (ALPN "quillbox/1") over a ByteTransport, through memory buffers so that any
// connection abstraction can carry it. TlsContext holds the settings of one side and may be
// shared between threads; a TlsConnection belongs to the one thread that owns the transport.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/own/ByteTransport.h"
#include "protocol/own/ServerIdentity.h"
#include "protocol/own/TlsRecordBuffers.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace quillbox::protocol::own {

class TlsContext {
  public:
    // The server's side: presents the identity, speaks TLS 1.3 only, insists on the ALPN name.
    static std::shared_ptr<TlsContext> ForServer(const ServerIdentity& identity,
                                                 std::string& error);
    // The client's side. Without verifyByCa the certificate is not checked here: the caller
    // compares the fingerprint Connect returns with the pinned one before sending anything.
    // With verifyByCa the system's CA list and the host name decide.
    static std::shared_ptr<TlsContext> ForClient(bool verifyByCa, std::string& error);

    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* Handle() const { return ctx_; }
    const BIO_METHOD* RecordBuffersMethod() const { return bioMethod_; }
    bool IsServer() const { return server_; }
    bool VerifiesByCa() const { return verifyByCa_; }

  private:
    TlsContext(SSL_CTX* ctx, bool server, bool verifyByCa)
        : ctx_(ctx),
          bioMethod_(TlsRecordBuffers::NewMethod()),
          server_(server),
          verifyByCa_(verifyByCa) {}

    SSL_CTX* ctx_;
    BIO_METHOD* bioMethod_;
    bool server_;
    bool verifyByCa_;
};

class TlsConnection {
  public:
    enum class ReadStatus { Data, Timeout, Closed };

    TlsConnection(std::shared_ptr<TlsContext> context, ByteTransport& transport);
    ~TlsConnection();
    TlsConnection(const TlsConnection&) = delete;
    TlsConnection& operator=(const TlsConnection&) = delete;

    // Server: completes the handshake the peer started, within timeoutMs.
    bool Accept(int timeoutMs);
    // Client: the handshake; hostName goes out as the server name (and is checked with
    // verifyByCa; empty or an address: none sent). Returns the fingerprint of the server's
    // certificate, empty on failure. Nothing of the caller's has been sent when it returns.
    std::string Connect(const std::string& hostName, int timeoutMs);

    // Sends the pieces in order as one write; false when the connection broke.
    bool Write(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {});
    // From now on, writes wait in the TLS engine until a read has to wait for the peer, the
    // connection closes, or a few hundred KiB pile up: frames sent back to back (answers, requests
    // sent ahead) then share records and sends. Only for an owner that always reads next.
    void HoldWritesUntilRead() { holdWrites_ = true; }
    // For a connection that will mostly wait (a subscription): sends what waits, every later
    // write at once, and keeps only small buffers from now on.
    bool BecomeIdle();
    // Received bytes wait inside the TLS engine, so a read may find data without the transport.
    bool Buffered() const;
    // Up to buffer.size() bytes of the stream, waiting up to timeoutMs for the first.
    ReadStatus Read(std::span<std::uint8_t> buffer, int timeoutMs, std::size_t& got);
    // Exactly buffer.size() bytes, each piece waited for up to timeoutMs.
    ReadStatus ReadExact(std::span<std::uint8_t> buffer, int timeoutMs);

    // Sends the closing notice (when the connection still works). The transport stays open.
    void Close();

    // What went wrong last, for a log line (empty when nothing did).
    const std::string& LastError() const { return lastError_; }

  private:
    bool Handshake(int timeoutMs);
    bool Flush();
    // Moves received bytes into the TLS engine: false on time-out (timedOut) or a closed transport.
    bool Feed(int timeoutMs, bool& timedOut);
    bool Fail(const std::string& what);

    std::shared_ptr<TlsContext> context_;
    ByteTransport& transport_;
    TlsRecordBuffers records_;  // outlives ssl_, whose BIO points at it
    SSL* ssl_ = nullptr;
    std::vector<std::uint8_t> joined_;  // a small write's pieces, made one record
    bool holdWrites_ = false;
    bool broken_ = false;
    std::string lastError_;
};

}  // namespace quillbox::protocol::own
