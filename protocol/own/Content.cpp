#include "protocol/own/Content.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zstd.h>

#include <vector>

#include "protocol/own/Sha256Beside.h"

namespace quillbox::protocol::own {

namespace {

constexpr int kLevel = 3;

}  // namespace

Encoding ChooseEncoding(std::span<const std::uint8_t> firstBytes, std::uint64_t fileSize,
                        ZstdContexts* reuse) {
    if (fileSize < kSmallestCompressed || firstBytes.empty()) {
        return Encoding::Raw;
    }
    const auto probe = firstBytes.first(std::min(firstBytes.size(), kCompressionProbe));
    std::vector<std::uint8_t> out(ZSTD_compressBound(probe.size()));
    const std::size_t n =
        reuse != nullptr
            ? ZSTD_compress2(reuse->Encoder(), out.data(), out.size(), probe.data(), probe.size())
            : ZSTD_compress(out.data(), out.size(), probe.data(), probe.size(), kLevel);
    if (ZSTD_isError(n)) {
        return Encoding::Raw;
    }
    return n * 10 < probe.size() * 9 ? Encoding::Zstd : Encoding::Raw;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(ctx_);
}

void Sha256::Add(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(ctx_, bytes.data(), bytes.size());
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest.data(), &length);
    EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
    return digest;
}

ZstdContexts::~ZstdContexts() {
    ZSTD_freeCCtx(encoder_);
    ZSTD_freeDCtx(decoder_);
}

ZSTD_CCtx* ZstdContexts::Encoder() {
    if (encoder_ == nullptr) {
        encoder_ = ZSTD_createCCtx();
    } else {
        ZSTD_CCtx_reset(encoder_, ZSTD_reset_session_and_parameters);
    }
    ZSTD_CCtx_setParameter(encoder_, ZSTD_c_compressionLevel, kLevel);
    ZSTD_CCtx_setParameter(encoder_, ZSTD_c_checksumFlag, 0);  // SHA-256 covers the content
    return encoder_;
}

ZSTD_DCtx* ZstdContexts::Decoder() {
    if (decoder_ == nullptr) {
        decoder_ = ZSTD_createDCtx();
    } else {
        ZSTD_DCtx_reset(decoder_, ZSTD_reset_session_and_parameters);
    }
    return decoder_;
}

std::uint8_t* ZstdContexts::EncoderOutput() {
    if (!encoderOutput_) {
        encoderOutput_.reset(new std::uint8_t[ZSTD_CStreamOutSize()]);
    }
    return encoderOutput_.get();
}

std::uint8_t* ZstdContexts::DecoderOutput() {
    if (!decoderOutput_) {
        decoderOutput_.reset(new std::uint8_t[ZSTD_DStreamOutSize()]);
    }
    return decoderOutput_.get();
}

ContentEncoder::ContentEncoder(Encoding encoding, ZstdContexts* reuse, std::uint64_t size)
    : encoding_(encoding) {
    if (size >= kHashBesideFrom) {
        beside_ = std::make_unique<Sha256Beside>();
    }
    if (encoding_ == Encoding::Zstd) {
        ZstdContexts& contexts = reuse != nullptr ? *reuse : own_;
        zstd_ = contexts.Encoder();
        buffer_ = contexts.EncoderOutput();
    }
}

ContentEncoder::~ContentEncoder() = default;

bool ContentEncoder::Compress(std::span<const std::uint8_t> bytes, bool end, const ByteSink& out) {
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    const std::size_t capacity = ZSTD_CStreamOutSize();
    for (;;) {
        ZSTD_outBuffer output{buffer_, capacity, 0};
        const std::size_t left =
            ZSTD_compressStream2(zstd_, &output, &in, end ? ZSTD_e_end : ZSTD_e_continue);
        if (ZSTD_isError(left)) {
            return false;
        }
        if (output.pos > 0 && !out({buffer_, output.pos})) {
            return false;
        }
        const bool done = end ? left == 0 : in.pos == in.size;
        if (done) {
            return true;
        }
    }
}

bool ContentEncoder::Add(std::span<const std::uint8_t> bytes, const ByteSink& out) {
    if (beside_) {
        beside_->Start(bytes);  // once the piece before is hashed, which frees its buffer
    } else {
        hash_.Add(bytes);
    }
    if (encoding_ == Encoding::Raw) {
        return bytes.empty() || out(bytes);
    }
    return Compress(bytes, false, out);
}

bool ContentEncoder::Finish(const ByteSink& out, Sha256Digest& digest) {
    digest = beside_ ? beside_->Finish() : hash_.Finish();
    return encoding_ == Encoding::Raw || Compress({}, true, out);
}

ContentDecoder::ContentDecoder(Encoding encoding, std::uint64_t announcedSize, ZstdContexts* reuse)
    : encoding_(encoding), announced_(announcedSize) {
    if (announced_ >= kHashBesideFrom) {
        beside_ = std::make_unique<Sha256Beside>();
    }
    if (encoding_ == Encoding::Zstd) {
        ZstdContexts& contexts = reuse != nullptr ? *reuse : own_;
        zstd_ = contexts.Decoder();
        buffer_ = contexts.DecoderOutput();
    }
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Emit(std::span<const std::uint8_t> bytes, const ByteSink& out) {
    if (bytes.size() > announced_ - received_) {
        outcome_ = Outcome::SizeMismatch;
        return false;
    }
    received_ += bytes.size();
    if (beside_) {
        beside_->Start(bytes);
    } else {
        hash_.Add(bytes);
    }
    const bool written = bytes.empty() || out(bytes);
    if (beside_) {
        beside_->Wait();  // the bytes are the caller's again once this returns
    }
    if (!written) {
        outcome_ = Outcome::SinkFailed;
        return false;
    }
    return true;
}

bool ContentDecoder::Add(std::span<const std::uint8_t> encoded, const ByteSink& out) {
    if (outcome_ != Outcome::Ok) {
        return false;
    }
    if (encoding_ == Encoding::Raw) {
        return Emit(encoded, out);
    }
    ZSTD_inBuffer in{encoded.data(), encoded.size(), 0};
    const std::size_t capacity = ZSTD_DStreamOutSize();
    while (in.pos < in.size) {
        if (frameDone_) {
            outcome_ = Outcome::Corrupt;  // bytes after the one frame
            return false;
        }
        ZSTD_outBuffer output{buffer_, capacity, 0};
        const std::size_t rc = ZSTD_decompressStream(zstd_, &output, &in);
        if (ZSTD_isError(rc)) {
            outcome_ = Outcome::Corrupt;
            return false;
        }
        if (!Emit({buffer_, output.pos}, out)) {
            return false;
        }
        frameDone_ = rc == 0;
    }
    // The decoder may hold output back until asked once more.
    for (;;) {
        if (frameDone_) {
            return true;
        }
        ZSTD_outBuffer output{buffer_, capacity, 0};
        const std::size_t rc = ZSTD_decompressStream(zstd_, &output, &in);
        if (ZSTD_isError(rc)) {
            outcome_ = Outcome::Corrupt;
            return false;
        }
        if (!Emit({buffer_, output.pos}, out)) {
            return false;
        }
        frameDone_ = rc == 0;
        if (output.pos < capacity) {
            return true;
        }
    }
}

ContentDecoder::Outcome ContentDecoder::Finish(std::span<const std::uint8_t> expectedDigest) {
    if (outcome_ != Outcome::Ok) {
        return outcome_;
    }
    if (encoding_ == Encoding::Zstd && !frameDone_) {
        return outcome_ = Outcome::Corrupt;
    }
    if (received_ != announced_) {
        return outcome_ = Outcome::SizeMismatch;
    }
    const Sha256Digest digest = beside_ ? beside_->Finish() : hash_.Finish();
    if (expectedDigest.size() != digest.size() ||
        CRYPTO_memcmp(digest.data(), expectedDigest.data(), digest.size()) != 0) {
        return outcome_ = Outcome::HashMismatch;
    }
    return Outcome::Ok;
}

bool SplitEndPayload(std::span<const std::uint8_t> payload, std::span<const std::uint8_t>& content,
                     std::span<const std::uint8_t>& digest) {
    if (payload.size() < kSha256Size) {
        return false;
    }
    content = payload.first(payload.size() - kSha256Size);
    digest = payload.last(kSha256Size);
    return true;
}

}  // namespace quillbox::protocol::own
