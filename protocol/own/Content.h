// The content of a file on the own protocol, both directions: SHA-256 of the uncompressed
// bytes, and zstd where it pays. One object per file, used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "protocol/own/Frame.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct ZSTD_CCtx_s ZSTD_CCtx;
typedef struct ZSTD_DCtx_s ZSTD_DCtx;

namespace quillbox::protocol::own {

using Sha256Digest = std::array<std::uint8_t, kSha256Size>;
// Receives bytes as they are made; false stops the stream (e.g. a disk write failed).
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

// Files below this go raw; above it, the first kCompressionProbe bytes decide.
constexpr std::size_t kSmallestCompressed = 512;
constexpr std::size_t kCompressionProbe = 128 * 1024;
// From this size on, a content's SHA-256 is computed on a thread of its own beside the rest.
constexpr std::uint64_t kHashBesideFrom = 4u << 20;

// Raw, unless compressing the file's first bytes (up to kCompressionProbe) makes them smaller
// than 90%. fileSize below kSmallestCompressed always goes raw.
class ZstdContexts;
Encoding ChooseEncoding(std::span<const std::uint8_t> firstBytes, std::uint64_t fileSize,
                        ZstdContexts* reuse = nullptr);

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(std::span<const std::uint8_t> bytes);
    Sha256Digest Finish();  // the object starts over afterwards

  private:
    EVP_MD_CTX* ctx_;
};

class Sha256Beside;

// zstd state kept from one file to the next on a connection: making a context costs more than a
// small file's whole decoding. Used by the connection's thread, lent to one coder at a time.
class ZstdContexts {
  public:
    ZstdContexts() = default;
    ~ZstdContexts();
    ZstdContexts(const ZstdContexts&) = delete;
    ZstdContexts& operator=(const ZstdContexts&) = delete;

    // Made on first use, then reset for each new file.
    ZSTD_CCtx* Encoder();
    ZSTD_DCtx* Decoder();
    std::uint8_t* EncoderOutput();
    std::uint8_t* DecoderOutput();

  private:
    ZSTD_CCtx* encoder_ = nullptr;
    ZSTD_DCtx* decoder_ = nullptr;
    std::unique_ptr<std::uint8_t[]> encoderOutput_, decoderOutput_;
};

// The sender's side: hashes the bytes and encodes them (one zstd frame over the whole content).
class ContentEncoder {
  public:
    // With reuse, its contexts serve (they must outlive this object). size: the content's, when
    // known; a large one is hashed beside the encoding and sending, one piece behind them.
    explicit ContentEncoder(Encoding encoding, ZstdContexts* reuse = nullptr,
                            std::uint64_t size = 0);
    ~ContentEncoder();
    ContentEncoder(const ContentEncoder&) = delete;
    ContentEncoder& operator=(const ContentEncoder&) = delete;

    Encoding GetEncoding() const { return encoding_; }
    // Raw content goes to out as it is (no copy); zstd output as it is made. With a large size
    // the bytes must stay unchanged until the next Add or Finish has returned (alternate two
    // buffers).
    bool Add(std::span<const std::uint8_t> bytes, const ByteSink& out);
    // The rest of the encoded bytes, and the hash of everything added.
    bool Finish(const ByteSink& out, Sha256Digest& digest);

  private:
    bool Compress(std::span<const std::uint8_t> bytes, bool end, const ByteSink& out);

    Encoding encoding_;
    Sha256 hash_;
    std::unique_ptr<Sha256Beside> beside_;
    ZstdContexts own_;
    ZSTD_CCtx* zstd_ = nullptr;
    std::uint8_t* buffer_ = nullptr;
};

// The receiver's side: decodes what came, checks it is no more than the announced size, hashes it.
class ContentDecoder {
  public:
    enum class Outcome { Ok, HashMismatch, SizeMismatch, Corrupt, SinkFailed };

    // With reuse, its contexts serve (they must outlive this object). A large content is hashed
    // beside the decoding and writing.
    ContentDecoder(Encoding encoding, std::uint64_t announcedSize, ZstdContexts* reuse = nullptr);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // The content bytes of one DATA frame (the END frame's without its hash). False once the
    // stream is bad (Result tells why); the rest of the stream is then only to be read and dropped.
    bool Add(std::span<const std::uint8_t> encoded, const ByteSink& out);
    // After the END frame: size, completeness and hash.
    Outcome Finish(std::span<const std::uint8_t> expectedDigest);
    Outcome Result() const { return outcome_; }
    std::uint64_t Received() const { return received_; }

  private:
    bool Emit(std::span<const std::uint8_t> bytes, const ByteSink& out);

    Encoding encoding_;
    std::uint64_t announced_;
    std::uint64_t received_ = 0;
    Outcome outcome_ = Outcome::Ok;
    bool frameDone_ = false;
    Sha256 hash_;
    std::unique_ptr<Sha256Beside> beside_;
    ZstdContexts own_;
    ZSTD_DCtx* zstd_ = nullptr;
    std::uint8_t* buffer_ = nullptr;
};

// Splits a DATA frame's payload with END into its content and the trailing digest; false when
// the payload is shorter than a digest.
bool SplitEndPayload(std::span<const std::uint8_t> payload, std::span<const std::uint8_t>& content,
                     std::span<const std::uint8_t>& digest);

}  // namespace quillbox::protocol::own
