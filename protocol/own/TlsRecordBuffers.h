// The bytes between a TLS engine and its transport, as an OpenSSL BIO: records received for the
// engine to open and records it made that wait to be sent. Unlike a pair of memory BIOs, the
// transport receives straight into it and sends straight from it, which saves a copy of every
// byte each way. Used by the thread that owns the connection; the BIO must not outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

typedef struct bio_st BIO;
typedef struct bio_method_st BIO_METHOD;

namespace quillbox::protocol::own {

class TlsRecordBuffers {
  public:
    // The BIO type of these buffers, made once per TLS context; BIO_meth_free frees it.
    static BIO_METHOD* NewMethod();

    explicit TlsRecordBuffers(std::size_t incomingCapacity);
    TlsRecordBuffers(const TlsRecordBuffers&) = delete;
    TlsRecordBuffers& operator=(const TlsRecordBuffers&) = delete;

    // A BIO over these buffers for both directions (null when OpenSSL cannot make one).
    BIO* NewBio(const BIO_METHOD* method);

    // Room for received bytes after those the engine has not read yet; Received(n) adds them.
    std::span<std::uint8_t> Space();
    void Received(std::size_t count);
    std::size_t Unread() const { return inEnd_ - inAt_; }

    // The records waiting to be sent; Sent() drops them once they went.
    std::span<const std::uint8_t> Outgoing() const { return out_; }
    void Sent() { out_.clear(); }

    // Gives back the memory beyond capacity for a connection that will mostly wait.
    void Shrink(std::size_t incomingCapacity);

  private:
    static int Read(BIO* bio, char* out, int count);
    static int Write(BIO* bio, const char* bytes, int count);
    static long Control(BIO* bio, int command, long number, void* pointer);
    static int Create(BIO* bio);

    std::unique_ptr<std::uint8_t[]> in_;  // not zeroed: the transport fills it
    std::size_t capacity_;
    std::size_t inAt_ = 0;
    std::size_t inEnd_ = 0;
    std::vector<std::uint8_t> out_;
};

}  // namespace quillbox::protocol::own
